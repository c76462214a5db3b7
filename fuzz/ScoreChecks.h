#pragma once

// The promises of the score readers that more than one fuzz target checks.

#include "FuzzSupport.h"

#include <Scorebase/SequenceSpacing.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimedNotes.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <cmath>

namespace KorvFuzz {

inline QByteArray written(const Scorebase::SongTimeStructure& structure)
{
    QByteArray bytes;
    Wirepack::WriteStream out(bytes);
    structure.write(out);
    return out.data();
}

// Written and read again, the structure writes the same bytes, with a beat list within its bound.
// Bytes rather than operator==: the value of a tempo ramp is not a tempo and may be NaN, which
// equals nothing.
inline void timeStructureReadsBack(const Scorebase::SongTimeStructure& structure)
{
    const QByteArray bytes = written(structure);
    Wirepack::ReadStream in(bytes);
    Scorebase::SongTimeStructure copy;
    KORV_FUZZ_CHECK(copy.read(in));
    KORV_FUZZ_CHECK(written(copy) == bytes);
    KORV_FUZZ_CHECK(copy.measureCount() == structure.measureCount());
    KORV_FUZZ_CHECK(copy.sixteenthCount() <= size_t(Scorebase::SongTimeStructure::maxBeatListEntries));
}

// The song lays out at finite places and its notes are timed at finite seconds.
inline void laysOutAndTimes(const std::shared_ptr<Scorebase::Song>& song)
{
    Scorebase::SequenceSpacing spacing;
    spacing.calculateLocations(Scorebase::SequenceSpacing::Params(), song);
    for (const auto& [time, item] : spacing.items())
        KORV_FUZZ_CHECK(std::isfinite(item.main.xPixels()));
    KORV_FUZZ_CHECK(std::isfinite(spacing.lastMeasureRightX()));
    for (size_t t = 0; t < song->trackCount(); ++t) {
        Scorebase::TimedNotes notes;
        notes.prepare(song->track(t), song->timing(), -1, Voicebook::InstrumentId());
        for (size_t i = 0; i < notes.size(); ++i)
            KORV_FUZZ_CHECK(std::isfinite(notes.note(i).beginSeconds) && std::isfinite(notes.note(i).endSeconds));
    }
}

} // namespace KorvFuzz
