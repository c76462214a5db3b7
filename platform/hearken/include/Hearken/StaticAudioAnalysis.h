#pragma once

#include <Hearken/hearken_export.h>

#include <Voicebook/InstrumentId.h>

#include <vector>

namespace Hearken {

// Finds the notes played in a recording of one instrument: where each starts, how long it lasts
// and its frequency. Used off the audio thread, on whole recordings (the instrument replicator cuts
// its training notes by it). One object per thread.
class HEARKEN_EXPORT StaticAudioAnalysis
{
public:
    struct Settings
    {
        // Sets the range of fundamentals searched.
        Voicebook::InstrumentId instrument;
        float sampleRate = -1.0f;
        float a4Frequency = 440.0f;
        // At most this many notes, the first ones; negative for no limit.
        int noteLimit = -1;
        // Analysis hops a note must last at least (a hop is 128 samples).
        int minimumHops = 4;
        // A note lasts through its decay, until it is 40 dB under its loudest or the next note
        // starts, instead of ending where its pitch is lost.
        bool decayExtrapolation = false;
    };

    struct Note
    {
        double startSeconds = 0.0;
        double durationSeconds = 0.0;
        float frequency = 0.0f;
    };

    // Replaces the notes. False, with a trace and no notes, for a sample rate outside 8000 to
    // 384000 Hz. Non-finite samples count as 0; a recording without notes is a success with none.
    [[nodiscard]] bool analyzeAudio(const std::vector<float>& samples, const Settings& settings);
    const std::vector<Note>& notes() const { return m_notes; }

    static constexpr int hop = 128;

private:
    std::vector<Note> m_notes;
};

} // namespace Hearken
