// The small records inside tracks and instruments: note visuals, expressions, single events and
// track metadata. The first byte picks the record, the second the data version of the stream. A
// record that reads writes bytes that read again and write the same bytes.

#include "FuzzSupport.h"

#include <Scorebase/NoteVisual.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/SequenceTrackMetaData.h>
#include <Toneforge/Expression.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <functional>
#include <memory>

using namespace Scorebase;

namespace {

// Reads one record into a fresh object and writes it; empty when it does not read.
using RoundTrip = std::function<bool(Wirepack::ReadStream&, Wirepack::WriteStream&)>;

template <class Record>
RoundTrip plainRecord()
{
    return [](Wirepack::ReadStream& in, Wirepack::WriteStream& out) {
        Record record;
        if (!record.read(in))
            return false;
        record.write(out);
        return true;
    };
}

bool event(Wirepack::ReadStream& in, Wirepack::WriteStream& out)
{
    const std::shared_ptr<SequenceTrack::Event> read = SequenceTrack::Event::create(in);
    if (!read)
        return false;
    read->write(out);
    return true;
}

bool passOnce(const RoundTrip& roundTrip, const QByteArray& bytes, int version, QByteArray& written)
{
    Wirepack::ReadStream in(bytes);
    in.setApplicationDataVersion(version);
    QByteArray buffer;
    Wirepack::WriteStream out(buffer, version);
    if (!roundTrip(in, out))
        return false;
    written = out.data();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KorvFuzz::quietTraces();
    if (size < 2)
        return 0;
    static const RoundTrip records[] = {
        plainRecord<NoteVisual>(),
        plainRecord<Toneforge::Expression>(),
        event,
        plainRecord<SequenceTrack::MetaData>(),
    };
    const RoundTrip& roundTrip = records[data[0] % std::size(records)];
    const int version = 1 + data[1] % 3;
    QByteArray first;
    if (!passOnce(roundTrip, KorvFuzz::bytesOf(data + 2, size - 2), version, first))
        return 0;
    QByteArray second;
    KORV_FUZZ_CHECK(passOnce(roundTrip, first, version, second));
    KORV_FUZZ_CHECK(second == first);
    return 0;
}
