#pragma once

#include <HearkenUI/hearkenui_export.h>

namespace HearkenUI {

// Turns a measured frequency into the key the player aims at and the offset from it in semitones.
// The tuner's displays share one model: each feeds it the newest frequency while painting and reads
// the result back. GUI thread only.
class HEARKENUI_EXPORT TuningAccuracy
{
public:
    TuningAccuracy() = default;
    TuningAccuracy(const TuningAccuracy&) = default;
    TuningAccuracy& operator=(const TuningAccuracy&) = default;
    virtual ~TuningAccuracy();

    // a4Hz is the frequency of A4 (key 69).
    virtual void putPitch(float frequencyHz, float a4Hz) = 0;

    int key() const { return m_key; }
    float offsetSemitones() const { return m_offset; }
    // Limited to [-0.5, 0.5]; NaN passes through.
    float offsetSemitonesClamped() const;

protected:
    void setValues(float offsetSemitones, int key);

private:
    float m_offset = 0.0f;
    int m_key = 0;
};

} // namespace HearkenUI
