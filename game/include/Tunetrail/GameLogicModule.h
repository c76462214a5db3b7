#pragma once

#include <Audioweave/Module.h>
#include <Patterns/NotCopyable.h>
#include <Tunetrail/tunetrail_export.h>

#include <memory>

namespace Signalry {
class LevelProblemDetector;
}

namespace Tunetrail {

class TunetrailLogic;

// The audio-graph module through which a game hears the microphone: each block goes to its level
// problem detector, then to the game logic. It produces no output. The logic must be set before the
// module is added to the graph.
class TUNETRAIL_EXPORT GameLogicModule : public Audioweave::Module, private Patterns::NotCopyable
{
public:
    GameLogicModule();
    ~GameLogicModule() override;

    [[nodiscard]] bool prepare(int& inputs, int& outputs) override;
    void process(float** in, float** out, int frames, const Audioweave::CallbackTime& time) override;
    void dumpInfo(FILE* file) const override;
    [[nodiscard]] bool stop() override;

    void setGameLogic(std::shared_ptr<TunetrailLogic> logic) { m_gameLogic = std::move(logic); }
    const std::shared_ptr<TunetrailLogic>& gameLogic() const { return m_gameLogic; }
    const std::shared_ptr<Signalry::LevelProblemDetector>& levelProblemDetector() const
    {
        return m_levelProblemDetector;
    }
    bool operating() const { return m_operating; }

    // The id the n-th module of the process gets.
    static QByteArray moduleId(int number);

private:
    std::shared_ptr<Signalry::LevelProblemDetector> m_levelProblemDetector;
    std::shared_ptr<TunetrailLogic> m_gameLogic;
    bool m_operating = false;
};

} // namespace Tunetrail
