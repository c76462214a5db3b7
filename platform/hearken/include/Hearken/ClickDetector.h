#pragma once

#include <Hearken/ClickDelayEstimate.h>
#include <Hearken/ListenerSlots.h>
#include <Hearken/hearken_export.h>

#include <Patterns/NotCopyable.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace Hearken {

// Measures how long the game's clicks take from the synthesizer's output back to the microphone.
// It is told of every click played (addClickInfo) and finds the click's onset in the input; the
// delay is the onset minus the click's start, both counted in samples from the start of the
// synthesizer's output and of the input. Delays outside 0 to 1 second are dropped. The filtered
// delay is the median of the last n delays once n are in (n from prepare), 0 before.
//
// The measuring and the listeners run on the audio thread and allocate nothing; the filtered delay
// and the count are read from any thread.
class HEARKEN_EXPORT ClickDetector : private Patterns::NotCopyable
{
public:
    static constexpr int maxOvertones = 16;
    static constexpr int listenerCapacity = 8;
    static constexpr float maxDelaySeconds = 1.0f;

    // One click as the synthesizer played it: its key, the output sample its note-on sounds from,
    // and the click voice's overtones (Hz, linear amplitude) in the cycle after the note-on.
    struct ClickInfo
    {
        int key = 0;
        std::int64_t startSample = 0;
        int overtoneCount = 0;
        std::array<float, maxOvertones> frequencies{};
        std::array<float, maxOvertones> amplitudes{};
    };

    using Listener = std::function<void(const ClickDelayEstimate&)>;

    ClickDetector();
    virtual ~ClickDetector();

    // Off the audio thread. The id to remove the listener with, or -1 (traced) when the list is
    // full. Listeners are called on the thread that measures, once per measured delay.
    [[nodiscard]] std::int64_t addListener(Listener listener);
    // Returns once the listener is not running; false for an unknown id.
    bool removeListener(std::int64_t id);

    // Starts afresh at the rate; medianCount below 1 is taken as 1. Allocates.
    virtual void prepare(float sampleRate, int medianCount);
    // A click that was played; any thread, allocates nothing. Ignored before prepare.
    virtual void addClickInfo(const ClickInfo& info) = 0;

    float sampleRate() const { return m_sampleRate; }
    float filteredClickDelaySamples() const { return m_filtered.load(std::memory_order_acquire); }
    float filteredClickDelaySeconds() const;
    int measuredDelayCount() const { return m_count.load(std::memory_order_acquire); }

protected:
    // A measured delay in samples: kept when inside 0 to 1 second, the filter updated and the
    // listeners told. Audio thread.
    void reportDelay(float delaySamples);

private:
    static constexpr int maxMedianCount = 64;

    float m_sampleRate = 44100.0f;
    int m_medianCount = 1;
    std::array<float, maxMedianCount> m_recent{};
    std::array<float, maxMedianCount> m_sorted{};
    std::atomic<float> m_filtered{0.0f};
    std::atomic<int> m_count{0};
    ListenerSlots<Listener, listenerCapacity> m_listeners;
};

} // namespace Hearken
