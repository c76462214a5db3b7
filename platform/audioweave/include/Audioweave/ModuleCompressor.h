#pragma once

#include <Audioweave/Module.h>
#include <Audioweave/audioweave_export.h>
#include <Patterns/NotCopyable.h>

#include <atomic>

namespace Audioweave {

// A feed-forward peak compressor with linked channels: above the threshold the level rises by only
// 1/ratio of the input's rise; the post gain is applied after. m_channels inputs and as many
// outputs. The setters may be called from any thread while it runs.
class AUDIOWEAVE_EXPORT ModuleCompressor : public Module, private Patterns::NotCopyable
{
public:
    ModuleCompressor();

    void setThreshold(float thresholdDb);
    void setRatio(float ratio); // 1 or more
    void setPostGain(float gainDb);
    float threshold() const { return m_thresholdDb.load(std::memory_order_relaxed); }
    float ratio() const { return m_ratio.load(std::memory_order_relaxed); }
    float postGain() const { return m_postGainDb.load(std::memory_order_relaxed); }

    [[nodiscard]] bool prepare(int& inputs, int& outputs) override;
    void process(float** in, float** out, int frames, const CallbackTime& time) override;
    void dumpInfo(FILE* file) const override;

    // The number of channels, set before the module is added.
    int m_channels = 1;

private:
    std::atomic<float> m_thresholdDb{0.0f};
    std::atomic<float> m_ratio{1.0f};
    std::atomic<float> m_postGainDb{0.0f};
    int m_activeChannels = 0;
    float m_envelope = 0.0f;
    float m_attackCoefficient = 0.0f;
    float m_releaseCoefficient = 0.0f;
};

} // namespace Audioweave
