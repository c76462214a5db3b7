#pragma once

#include <Playfield/ClickDelayStatistics.h>
#include <Playfield/GameOptions.h>
#include <Playfield/Stage.h>
#include <Tunetrail/TunetrailLogic_D.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace Tunetrail {

// The game logic as the widget, the module and the factory see it. Built for a timing the game
// does not know it holds no logic: every call is then a traced no-op and the accessors give 0 or
// empty.
class TUNETRAIL_EXPORT TunetrailLogic
{
public:
    TunetrailLogic(std::shared_ptr<Playfield::GameStateChangeFifo> fifo,
        std::shared_ptr<Playfield::GameplayContext> context, Playfield::GameOptions::Timing timing);

    bool isValid() const { return d != nullptr; }

    void setLevel(Playfield::Stage stage, int sampleRate);
    void prepare(float sampleRate);
    void update(const float* block, int frames);
    void addOneTimeCallback(const TunetrailLogic_D::OneTimeCallback& callback);
    void gameFinished();
    void moveToPlayStage();
    void disableClick();
    float clickDelaySeconds() const;
    Playfield::ClickDelayStatistics clickStatistics() const;
    Playfield::Stage stage() const;
    float songDurationSeconds() const;
    std::shared_ptr<Playfield::PlayCountdown> playCountdown() const;
    std::shared_ptr<Hearken::MatchScoreToFFTBase> matchScoreToFFT() const;
    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> synthModule() const;
    const std::shared_ptr<TunetrailLogic_D>& internal() const { return d; }
    void dumpInfo(FILE* file) const;

    static void runPerfectPerformance(std::shared_ptr<Playfield::GameplayContext> context, float pointMultiplier);

private:
    // False, traced, when the logic holds nothing for its timing.
    [[nodiscard]] bool check(const char* function) const;

    std::shared_ptr<TunetrailLogic_D> d;
};

} // namespace Tunetrail
