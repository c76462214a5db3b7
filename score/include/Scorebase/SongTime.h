#pragma once

#include <Scorebase/scorebase_export.h>

#include <QByteArray>

#include <compare>
#include <cstdint>

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Scorebase {

// A position in a score: the bar (0 for the first) and the position inside it in sixteenth notes. The
// sixteenth is a float so that tuplets and grace notes fall between whole sixteenths; a value beyond
// the bar's length stays in its bar, this type knows nothing of bar lengths.
struct SCOREBASE_EXPORT SongTime
{
    // Text form for trace lines ("%d:%.3f" of the bar and the position in quarters).
    struct Str
    {
        char text[64];
        const char* c_str() const { return text; }
    };

    // The highest bar the byte forms hold: far beyond any song (about a year of 4/4 at 120) and the
    // 16384 bars at which the MusicXML reader stops writing out repeats. The edits that move bars
    // keep them within it too, so that what they move stays storable and never wraps.
    static constexpr int32_t maxBar = 1 << 24;

    SongTime() = default;
    SongTime(int bar, float sixteenth);

    float quarter() const;
    int wholeQuarters() const;
    static SongTime makeQuaters(int bar, float quarters);

    // Same bar and |sixteenth difference| < tolerance: times in different bars are never close.
    bool close(const SongTime& other, float tolerance) const;

    Str toString() const;
    // The reverse of toString. False when the text is not two parts split by one colon (the time
    // is then unchanged) or when a part does not convert (the fields are assigned all the same).
    [[nodiscard]] bool fromString(const QByteArray& text);

    // The same position the bars later, or earlier for a negative count; false, with the time
    // unchanged, when the bar would pass maxBar or fall below the range of an int.
    [[nodiscard]] bool moveBars(int64_t bars);

    void write(Wirepack::WriteStream& stream) const;
    // False for a negative bar, a bar beyond maxBar, a negative position or a position that is not
    // a number; the fields hold what was read either way.
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

    // By bar, then by sixteenth; equal when both fields are equal.
    auto operator<=>(const SongTime& other) const = default;

    int32_t bar = 0;
    float sixteenth = 0.0f;
};

} // namespace Scorebase
