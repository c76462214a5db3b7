#pragma once

#include <Hearken/ClickDetector.h>
#include <Hearken/ListenerSlots.h>
#include <Hearken/hearkenmatch_export.h>

#include <Toneforge/NoteNumber.h>
#include <Toneforge/SynthesizerDecorator.h>

#include <array>
#include <cstdint>
#include <functional>

namespace Toneforge {
class Voice;
}

namespace Hearken {

// Tells its listeners of every note played on the watched channel of the synthesizer it decorates:
// the key, the output sample the note sounds from (counted over the synthesizer's cycles since it
// was prepared for operation) and the overtones of the note's voice in the cycle after the
// note-on, at most ClickDetector::maxOvertones. The game hands these to its click detector.
//
// Runs in the synthesizer's cycles on the audio thread and allocates nothing there; listeners are
// called there too.
class HEARKENMATCH_EXPORT PostNoteOnOvertoneCollector : public Toneforge::SynthesizerDecorator
{
public:
    using Listener = std::function<void(const ClickDetector::ClickInfo&)>;
    static constexpr int listenerCapacity = 8;
    static constexpr int maxPendingNotes = 16;

    int watchedChannel = 200;

    // Off the audio thread; the id to remove it with, or -1 (traced) when the list is full.
    [[nodiscard]] std::int64_t addListener(Listener listener);
    bool removeListener(std::int64_t id);

    // Output samples of the cycles calculated since the last prepareForOperation.
    std::int64_t outputSamples() const { return m_outputSamples; }

    void prepareForOperation(Toneforge::Synthesizer& synthesizer) override;
    void control(Toneforge::Synthesizer& synthesizer, std::shared_ptr<Toneforge::MusicEvent> event) override;
    void calculateCycle(Toneforge::Synthesizer& synthesizer, float** out) override;

private:
    struct PendingNote
    {
        Toneforge::NoteNumber key{};
        std::int64_t startSample = 0;
        int noteOnCount = 0;
    };

    const Toneforge::Voice* findVoice(Toneforge::Synthesizer& synthesizer, const PendingNote& note) const;
    void report(const Toneforge::Voice& voice, const PendingNote& note);

    std::int64_t m_outputSamples = 0;
    std::array<PendingNote, maxPendingNotes> m_pending{};
    int m_pendingCount = 0;
    ListenerSlots<Listener, listenerCapacity> m_listeners;
};

} // namespace Hearken
