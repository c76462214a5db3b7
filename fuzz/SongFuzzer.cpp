// Track records, alone or as a song: a time structure followed by its tracks, then laid out and
// timed. A track that reads writes bytes that read again to the same bytes.

#include "ScoreChecks.h"

using namespace Scorebase;

namespace {

constexpr int maxTracks = 8;

QByteArray written(const SequenceTrack& track)
{
    QByteArray bytes;
    Wirepack::WriteStream out(bytes);
    track.write(out);
    return out.data();
}

void readsBack(const SequenceTrack& track)
{
    const QByteArray first = written(track);
    Wirepack::ReadStream in(first);
    SequenceTrack copy;
    KORV_FUZZ_CHECK(copy.read(in));
    KORV_FUZZ_CHECK(copy.sequenceEventCount() == track.sequenceEventCount());
    KORV_FUZZ_CHECK(written(copy) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KorvFuzz::quietTraces();
    if (size < 1)
        return 0;
    const bool asSong = (data[0] & 1) != 0;
    const QByteArray bytes = KorvFuzz::bytesOf(data + 1, size - 1);
    Wirepack::ReadStream in(bytes);

    auto song = std::make_shared<Song>();
    if (asSong && !song->timing()->read(in))
        return 0;
    for (int t = 0; t < (asSong ? maxTracks : 1) && !in.atEnd(); ++t) {
        auto track = std::make_shared<SequenceTrack>();
        if (!track->read(in))
            break;
        readsBack(*track);
        song->addTrack(track);
    }
    if (asSong && song->trackCount() > 0)
        KorvFuzz::laysOutAndTimes(song);
    return 0;
}
