#pragma once

#include <Scorebase/scorebase_export.h>

#include <cstdint>

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Scorebase {

// The metre of one bar: beats per bar and the note value of a beat (2 half, 4 quarter, 8 eighth).
class SCOREBASE_EXPORT TimeSignature
{
public:
    struct String
    {
        char text[32];
        const char* c_str() const { return text; }
    };

    // The largest counts a score and the byte form hold, so that every signature read from a score
    // can be written and read back.
    static constexpr int maxBeats = 99;
    static constexpr int maxBeatType = 64;

    TimeSignature(int beats = 4, int beatType = 4);

    int beats() const { return m_beats; }
    int beatValue() const { return m_beatType; }
    void setBeats(int beats) { m_beats = beats; }

    // Length of the bar, truncated toward zero: 6/8 has 12 sixteenths and 3 quarters, 5/8 has 2
    // quarters. A bar without a beat type (only a byte stream can make one) has no length.
    int sixteenths() const;
    int quarters() const;

    // Beats above 0 and a beat type of 2, 4 or 8.
    bool valid() const;

    String toString() const;

    void write(Wirepack::WriteStream& stream) const;
    // False when beats, taken as unsigned, is above maxBeats or the beat type above maxBeatType; the
    // values are stored either way.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

    bool operator==(const TimeSignature& other) const = default;

private:
    int32_t m_beats;
    int32_t m_beatType;
};

} // namespace Scorebase
