/*
 * Turns a frequency into the nearest key and the distance to it in semitones. The chromatic
 * variant rounds to any key, the fixed variant chooses from a given list such as the strings of an
 * instrument; both store the pair through setValues.
 */
#include <HearkenUI/TuningAccuracy.h>
#include <HearkenUI/TuningAccuracyChromatic.h>
#include <HearkenUI/TuningAccuracyFixedNotes.h>

#include <Toneforge/NoteOn.h>

#include <algorithm>
#include <cmath>

namespace HearkenUI {

TuningAccuracy::~TuningAccuracy() = default;

float TuningAccuracy::offsetSemitonesClamped() const
{
    // NaN is handed on, so a caller can still tell a missing pitch from one that is in tune.
    if (std::isnan(m_offset))
        return m_offset;
    return std::clamp(m_offset, -0.5f, 0.5f);
}

void TuningAccuracy::setValues(float offsetSemitones, int key)
{
    m_offset = offsetSemitones;
    m_key = key;
}

void TuningAccuracyChromatic::putPitch(float frequencyHz, float a4Hz)
{
    const float k = Toneforge::NoteOn::frequencyToKeyF(frequencyHz, a4Hz);
    // A NaN or infinite key has no int: no key then, and the offset says what came in.
    if (!std::isfinite(k)) {
        setValues(k, 0);
        return;
    }
    // With A4 at 440 Hz, 452 Hz is key 69.466, which gives key 69 and offset 0.466. Rounding keeps
    // the offset within half a semitone.
    const float nearest = std::round(k);
    setValues(k - nearest, int(nearest));
}

TuningAccuracyFixedNotes::TuningAccuracyFixedNotes(const std::vector<int>& keys)
    : m_keys(keys)
{
}

TuningAccuracyFixedNotes::TuningAccuracyFixedNotes(int key1, int key2, int key3, int key4)
    : m_keys{key1, key2, key3, key4}
{
}

void TuningAccuracyFixedNotes::putPitch(float frequencyHz, float a4Hz)
{
    const float k = Toneforge::NoteOn::frequencyToKeyF(frequencyHz, a4Hz);
    // Larger than the distance to a real key, so the first entry wins at the start. A NaN pitch or
    // an empty list leaves key 0 chosen.
    float best = 100000.0f;
    int chosen = 0;
    for (int n : m_keys) {
        const float d = std::abs(float(n) - k);
        // For keys 40, 45, 50, 55 and pitch 45.4 the distances are 5.4, 0.4, 4.6 and 9.6, so 45
        // wins with offset 0.4. On a tie the earlier entry stays. Unlike the chromatic offset,
        // this one can exceed half a semitone.
        if (d < best) {
            best = d;
            chosen = n;
        }
    }
    setValues(k - float(chosen), chosen);
}

int TuningAccuracyFixedNotes::indexOfKeyInVector() const
{
    // Gives -1 when the key is not in the list, and the first position when it is there twice.
    const auto found = std::find(m_keys.begin(), m_keys.end(), key());
    return found == m_keys.end() ? -1 : int(found - m_keys.begin());
}

} // namespace HearkenUI
