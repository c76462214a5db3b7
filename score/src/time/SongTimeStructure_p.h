#pragma once

#include <Scorebase/SongTimeStructure.h>

#include <vector>

namespace Scorebase {

class SongTimeStructure::D
{
public:
    // Every stored tempo lies in this range, so that every sixteenth lasts a finite, positive time
    // and a song's duration stays finite whatever factors and tempos it was given.
    static constexpr float slowestTempo = 0.001f;
    static constexpr float fastestTempo = 1.0e6f;

    static bool isAcceptableSection(const SectionTempo& section);
    // The beat-list entries of the bars.
    static int64_t entryCount(const std::vector<Measure>& measures);
    // False, with a trace, when more entries would take the beat list beyond its bound.
    [[nodiscard]] bool fitsBeatList(int64_t moreEntries, const char* caller) const;
    static bool isAcceptableFactor(float factor);

    void insertTempo(const SectionTempo& section);
    // True when every section and fermata repeatBars copies from the bars first to last can move by
    // the shift; else the first that cannot is traced.
    [[nodiscard]] bool copiesFit(int first, int last, int64_t shift) const;

    // False when the bars need more entries than the beat list holds; it stays empty then.
    [[nodiscard]] bool layOutBars();
    void resolveSections(const SongTimeStructure& structure);
    void walkBeatList();
    static float boundedTempo(float tempo);
    float applyFermata(const Sixteenth& entry, size_t& fermata, float tempo) const;
    size_t entryAtSeconds(double seconds);

    [[nodiscard]] bool read(Wirepack::ReadStream& stream, SongTimeStructure& structure);
    [[nodiscard]] bool readSections(Wirepack::ReadStream& stream);

    std::vector<Measure> measures;
    std::vector<SectionTempo> sectionTempos; // sorted by time
    std::vector<Fermata> fermatas; // in order of appending
    std::vector<Sixteenth> sixteenths; // the beat list
    int64_t entryTotal = 0; // beat-list entries of the measures, kept by the bar edits
    // secondsBefore[k] is the start of entry k summed in double precision, and secondsBefore[k + 1]
    // its end: seconds are searched here rather than in the entries' float start times.
    std::vector<double> secondsBefore;
    double position = 0.0; // playback position in sixteenths from the start
    SongTime currentTime;
    int tempoCursor = 0;
    int beatCursor = 0;
    size_t secondsCursor = 0;
    TimeSignature missingSignature; // what timeSignature answers for a song without bars

private:
    struct TempoWalk;
};

} // namespace Scorebase
