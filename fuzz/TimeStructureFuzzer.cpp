// The byte form of a time structure. What reads must write the same structure back, and the beat
// list built on it stays within its bound.

#include "ScoreChecks.h"

#include <Scorebase/SongTime.h>
#include <Scorebase/SongTimeStructure.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <cmath>

using namespace Scorebase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KorvFuzz::quietTraces();
    const QByteArray bytes = KorvFuzz::bytesOf(data, size);
    Wirepack::ReadStream in(bytes);
    SongTimeStructure structure;
    const bool read = structure.read(in);
    KORV_FUZZ_CHECK(structure.sixteenthCount() <= size_t(SongTimeStructure::maxBeatListEntries));
    // Whatever was kept, complete or not, converts to finite times.
    KORV_FUZZ_CHECK(std::isfinite(structure.songDurationSeconds()));
    const SongTime last = structure.lastSongTime();
    KORV_FUZZ_CHECK(std::isfinite(structure.songTimeToSeconds(last)));
    KORV_FUZZ_CHECK(std::isfinite(structure.songTimeToSeconds(SongTime(last.bar / 2, 1.5f))));
    structure.start(SongTime());
    for (int step = 0; step < 8 && !structure.atEnd(); ++step)
        structure.forward(0.5f);
    if (!read)
        return 0;

    KorvFuzz::timeStructureReadsBack(structure);
    return 0;
}
