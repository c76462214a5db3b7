// The byte form of a time structure: bars, tempo sections and fermatas. The beat list and the
// playback state are not stored; the reader rebuilds the beat list.

#include "SongTimeStructure_p.h"

#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

namespace Scorebase {

using Basalt::Trace;

namespace {

constexpr uint32_t magic = 0x53546F53; // "SoTS"
constexpr int32_t version = 1;

void writeMeasure(const SongTimeStructure::Measure& measure, Wirepack::WriteStream& stream)
{
    measure.timeSignature.write(stream);
    stream.write<float>(measure.startSixteenth);
}

bool readMeasure(SongTimeStructure::Measure& measure, Wirepack::ReadStream& stream)
{
    const bool signatureOk = measure.timeSignature.read(stream);
    bool ok = false;
    measure.startSixteenth = stream.read<float>(&ok);
    return ok && signatureOk;
}

// An element that fails keeps its default value: what was refused must not reach the beat list.
template <class Element, class Reader>
auto wholeOrNothing(Reader readElement)
{
    return [readElement](Element& element, Wirepack::ReadStream& stream) {
        Element candidate;
        if (!readElement(candidate, stream))
            return false;
        element = candidate;
        return true;
    };
}

} // namespace

void SongTimeStructure::SectionTempo::write(Wirepack::WriteStream& stream) const
{
    time.write(stream);
    stream.write<int32_t>(beatUnit);
    stream.write<float>(value);
    stream.write<uint8_t>(type);
    stream.write<uint8_t>(resumesTempo ? 1 : 0);
}

bool SongTimeStructure::SectionTempo::read(Wirepack::ReadStream& stream)
{
    if (!time.read(stream)) {
        Trace::error("SongTimeStructure::SectionTempo::read # Invalid time %s", time.toString().c_str());
        return false;
    }
    bool unitOk = false;
    bool valueOk = false;
    bool typeOk = false;
    bool resumesOk = false;
    beatUnit = BeatUnit(stream.read<int32_t>(&unitOk));
    value = stream.read<float>(&valueOk);
    type = TempoType(stream.read<uint8_t>(&typeOk));
    resumesTempo = stream.read<uint8_t>(&resumesOk) != 0;
    if (!(unitOk && valueOk && typeOk && resumesOk))
        return false;
    if (!D::isAcceptableSection(*this)) {
        Trace::error("SongTimeStructure::SectionTempo::read # Invalid tempo at %s: unit %d, type %d, value %g",
            time.toString().c_str(), int(beatUnit), int(type), double(value));
        return false;
    }
    return true;
}

void SongTimeStructure::Fermata::write(Wirepack::WriteStream& stream) const
{
    begin.write(stream);
    end.write(stream);
    stream.write<float>(factor);
}

bool SongTimeStructure::Fermata::read(Wirepack::ReadStream& stream)
{
    if (!begin.read(stream)) {
        Trace::error("SongTimeStructure::Fermata::read # Invalid begin %s", begin.toString().c_str());
        return false;
    }
    if (!end.read(stream)) {
        Trace::error("SongTimeStructure::Fermata::read # Invalid end %s", end.toString().c_str());
        return false;
    }
    // The items are read in order, so when any of them is missing the factor is missing too.
    bool ok = false;
    factor = stream.read<float>(&ok);
    if (!ok)
        return false;
    if (!D::isAcceptableFactor(factor)) {
        Trace::error(
            "SongTimeStructure::Fermata::read # Invalid factor %g at %s", double(factor), begin.toString().c_str());
        return false;
    }
    return true;
}

void SongTimeStructure::write(Wirepack::WriteStream& stream) const
{
    stream.write<uint32_t>(magic);
    stream.write<int32_t>(version);
    stream.writeVector(d->measures, writeMeasure);
    stream.writeVector(d->sectionTempos);
    stream.writeVector(d->fermatas);
}

bool SongTimeStructure::read(Wirepack::ReadStream& stream)
{
    return d->read(stream, *this);
}

bool SongTimeStructure::D::read(Wirepack::ReadStream& stream, SongTimeStructure& structure)
{
    structure.clear();
    bool ok = false;
    const uint32_t readMagic = stream.read<uint32_t>(&ok);
    if (!ok || readMagic != magic) {
        Trace::error("SongTimeStructure::D::read # Invalid magic header %x", readMagic);
        return false;
    }
    const int32_t readVersion = stream.read<int32_t>(&ok);
    if (!ok || readVersion != version) {
        Trace::error("SongTimeStructure::D::read # Invalid version %d", readVersion);
        return false;
    }
    // Whatever was read before a failure stays, with the beat list rebuilt on it; bars too many for
    // the beat list do not.
    bool complete = stream.readVector(measures, wholeOrNothing<Measure>(readMeasure));
    entryTotal = 0;
    if (!fitsBeatList(entryCount(measures), "SongTimeStructure::D::read")) {
        measures.clear();
        complete = false;
    }
    complete = complete && readSections(stream)
        && stream.readVector(fermatas, wholeOrNothing<Fermata>(std::mem_fn(&Fermata::read)));
    (void)structure.rebuildBeatList(); // the bars kept fit the beat list
    return complete;
}

// The writer stores the sections in time order, each after the one before, and the beat walk and the
// searches rely on that order. On failure only the sections before the refused one stay: a default
// section left in its place would start at 0:0 behind later ones.
bool SongTimeStructure::D::readSections(Wirepack::ReadStream& stream)
{
    size_t accepted = 0;
    const auto readSection = [&](SectionTempo& section, Wirepack::ReadStream& source) {
        SectionTempo candidate;
        if (!candidate.read(source))
            return false;
        if (accepted > 0 && !(sectionTempos[accepted - 1].time < candidate.time)) {
            Trace::error("SongTimeStructure::D::read # Tempo section %zu at %s does not start after the one at %s",
                accepted, candidate.time.toString().c_str(), sectionTempos[accepted - 1].time.toString().c_str());
            return false;
        }
        section = candidate;
        ++accepted;
        return true;
    };
    const bool complete = stream.readVector(sectionTempos, readSection);
    if (!complete)
        sectionTempos.resize(accepted);
    return complete;
}

} // namespace Scorebase
