#pragma once

#include <Scorebase/BeatUnit.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/TimeSignature.h>
#include <Scorebase/scorebase_export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Wirepack {
class ReadStream;
class WriteStream;
} // namespace Wirepack

namespace Scorebase {

// The time axis of one song: its bars, its tempo sections (constant tempos, accelerandos and
// ritardandos) and its fermatas, and the beat list derived from them with one entry per sixteenth
// that holds the tempo in force and the second the sixteenth starts. Song times, sixteenths and
// seconds are converted through the beat list, and the playback cursor that tracks play against
// moves over it. Edits leave the beat list stale until rebuildBeatList, unless an edit says it
// rebuilds.
//
// Lookups move cached cursors, so one structure belongs to one thread at a time.
class SCOREBASE_EXPORT SongTimeStructure
{
public:
    struct Measure
    {
        TimeSignature timeSignature;
        // Sixteenths from the song start to the bar line, recomputed by rebuildBeatList.
        float startSixteenth = 0.0f;
    };

    enum TempoType : uint8_t {
        TempoConstant = 0,
        TempoAccelerando = 1, // linear speed-up until the next section
        TempoRitardando = 2, // linear slow-down until the next section
    };

    struct SCOREBASE_EXPORT SectionTempo
    {
        SectionTempo();
        SectionTempo(const SongTime& time, float value);
        // A ramp or a return to the latest constant tempo: its value is not a tempo of its own.
        SectionTempo(const SongTime& time, TempoType type, bool resumesTempo);

        bool isGood() const;
        float quartersPerMinute() const;

        void write(Wirepack::WriteStream& stream) const;
        // False, with a trace, for a time that does not read or a tempo the structure refuses.
        [[nodiscard]] bool read(Wirepack::ReadStream& stream);

        // Only the start and the value count.
        bool operator==(const SectionTempo& other) const;

        SongTime time;
        int32_t sixteenthIndex = -1; // in the beat list, derived by rebuildBeatList
        BeatUnit beatUnit = BeatUnitQuarter;
        float value = 100.0f; // beats of beatUnit per minute
        TempoType type = TempoConstant;
        bool resumesTempo = false; // "a tempo": value and type are taken from the latest constant section
    };

    // Inside a fermata the tempo is multiplied by the factor; the default doubles the held sixteenths.
    struct SCOREBASE_EXPORT Fermata
    {
        Fermata() = default;
        Fermata(const SongTime& begin, const SongTime& end, float factor = 0.5f);

        // begin < t < end with 0.01 added to t's sixteenth, so a fermata that begins at t contains
        // t and one that ends at t does not.
        bool contains(const SongTime& t) const;

        void write(Wirepack::WriteStream& stream) const;
        // False, with a trace, for a begin or end that does not read or a factor that is not a
        // positive number.
        [[nodiscard]] bool read(Wirepack::ReadStream& stream);

        bool operator==(const Fermata& other) const = default;

        SongTime begin;
        SongTime end;
        float factor = 0.5f;
    };

    // One beat-list entry.
    struct Sixteenth
    {
        int32_t bar = 0;
        int32_t sixteenth = 0; // index inside the bar
        float quartersPerMinute = 60.0f; // fermatas included
        float startSeconds = 0.0f;
    };

    // A song without any tempo marking plays at this tempo.
    static constexpr float defaultQuartersPerMinute = 100.0f;

    SongTimeStructure();
    SongTimeStructure(const SongTimeStructure& other);
    SongTimeStructure& operator=(const SongTimeStructure& other);
    ~SongTimeStructure();

    std::shared_ptr<SongTimeStructure> clone() const;
    void clear();
    // Bars (signature and start), tempo sections (start and value) and fermatas; not the beat list
    // or the playback state.
    bool operator==(const SongTimeStructure& other) const;

    // Bars.
    // The beat list holds an entry per sixteenth of every bar: three hours at 300 quarters a minute
    // take 216000. Bars that would need more entries are refused, before anything is allocated.
    static constexpr int64_t maxBeatListEntries = int64_t(1) << 18;

    // False, with a trace and nothing changed, when the bar would take the beat list beyond
    // maxBeatListEntries.
    [[nodiscard]] bool appendTimeSignature(const TimeSignature& signature);
    // The bars that fit within maxBeatListEntries; the first that does not is traced.
    void setTimeSignatures(const std::vector<TimeSignature>& signatures);
    void createFixedTimeSignature(int count, int beats, int beatType); // rebuilds
    void create44TimeSignature(int count); // rebuilds
    size_t measureCount() const;
    size_t timeSignatureCount() const;
    // A bar beyond the list is traced and answered with the last bar, or with 4/4 when there is none.
    TimeSignature& timeSignature(size_t bar);
    TimeSignature firstTimeSignature() const;
    // Copies of the first bar in front, with the tempo sections moved behind them; the fermatas stay
    // at their bars. Rebuilds. False, with a trace and nothing changed, when a section would move
    // beyond SongTime::maxBar or the bars would not fit in the beat list.
    [[nodiscard]] bool prependEmptyBars(int count);
    // Copies of the bars first to last behind the last bar, with copies of their sections and
    // fermatas. False, with a trace and nothing changed, when a copy would lie beyond SongTime::maxBar
    // or the copies would not fit in the beat list.
    [[nodiscard]] bool repeatBars(int first, int last);

    // Tempo sections. A section with a bad beat unit or type, a constant tempo that is not a
    // positive number or a bar beyond SongTime::maxBar is traced and refused.
    void addTempo(const SectionTempo& section);
    void mergeTempos(const SongTimeStructure& other);
    void setFixedTempo(float value);
    void removeTempoChanges(); // rebuilds
    bool hasTempoChanges() const;
    bool lastSectionTempoIsConstant() const;
    SectionTempo firstTempo() const;
    SectionTempo tempoAt(const SongTime& t) const;
    size_t sectionTempoCount() const;
    const SectionTempo& sectionTempo(size_t index) const;
    float quartersPerMinute(const SongTime& t);

    // Fermatas. A factor that is not a positive number, or a bar beyond SongTime::maxBar, is traced
    // and refused.
    void appendFermata(const Fermata& fermata);
    size_t fermataCount() const;

    // Beat list and conversions. Beyond the end of the beat list the conversions answer with the end
    // of the song, with an empty list with 0.
    // False, with a trace and an empty beat list, when the bars need more than maxBeatListEntries.
    [[nodiscard]] bool rebuildBeatList();
    size_t sixteenthCount() const;
    float quartersPerMinute(size_t index) const;
    float tempoQuartersPerMinute(const SongTime& t) const;
    double songTimeToSixteenths(const SongTime& t) const;
    double songTimeToSixteenths(const SongTime& t, float offsetSixteenths) const;
    SongTime sixteenthToSongTime(double sixteenths) const;
    SongTime secondsToSongTime(double seconds);
    double songTimeToSeconds(const SongTime& t) const;
    double songTimeToSeconds(const SongTime& t, double offsetSixteenths) const;
    SongTime timeAfterDuration(const SongTime& t, float sixteenths) const;
    double beatIndexD(const SongTime& t);
    SongTime lastSongTime() const;
    double songDurationSeconds() const;

    // Playback.
    void start(const SongTime& t); // rebuilds
    void setTime(const SongTime& t);
    void forward(float seconds);
    bool atEnd() const;
    const SongTime& currentSongTime() const;

    // Byte form: bars, tempo sections and fermatas; the reader rebuilds the beat list. Bars beyond
    // maxBeatListEntries fail the read and are not kept.
    void write(Wirepack::WriteStream& stream) const;
    [[nodiscard]] bool read(Wirepack::ReadStream& stream);

private:
    int beatIndex(const SongTime& t);
    const Sixteenth* sixteenth(const SongTime& t);
    SectionTempo* seekTempoSection(const SongTime& t);

    class D;
    std::unique_ptr<D> d;
};

} // namespace Scorebase
