#pragma once

#include <HearkenUI/TuningAccuracy.h>

#include <vector>

namespace HearkenUI {

// Aims at the nearest of a fixed list of keys, such as the open strings of an instrument; of two
// keys at the same distance the earlier wins. With no keys the key is 0 and the offset the whole
// fractional key.
class HEARKENUI_EXPORT TuningAccuracyFixedNotes : public TuningAccuracy
{
public:
    explicit TuningAccuracyFixedNotes(const std::vector<int>& keys);
    TuningAccuracyFixedNotes(int key1, int key2, int key3, int key4);

    void putPitch(float frequencyHz, float a4Hz) override;

    // The index of the first entry equal to the current key; -1 when none is.
    int indexOfKeyInVector() const;
    const std::vector<int>& keys() const { return m_keys; }

private:
    std::vector<int> m_keys;
};

} // namespace HearkenUI
