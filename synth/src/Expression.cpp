#include <Toneforge/Expression.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

namespace Toneforge {

namespace {

// The stream carries the tremolo type from this application data version on.
constexpr int tremoloTypeVersion = 3;

constexpr std::int32_t TenutoStemDown = 0xE4A4;
constexpr std::int32_t TenutoStemUp = 0xE4A5;

} // namespace

bool Expression::hasConnectedArticulation() const
{
    return articulation == OneHat || articulation == TwoHats || articulation == TenutoStemDown
        || articulation == TenutoStemUp;
}

int Expression::hatCount() const
{
    if (articulation == OneHat)
        return 1;
    if (articulation == TwoHats)
        return 2;
    return 0;
}

void Expression::removeSlurBegin()
{
    if (hasSlurBegin())
        slur = NoSlur;
}

void Expression::removeTiedBegin()
{
    if (hasTiedBegin())
        tied = 0;
}

void Expression::removeTrillMark()
{
    if (trill == TrillMark || trill == (TrillMark | TrillWavyContinue))
        trill &= ~TrillMark;
}

void Expression::removeTrillWavyContinue()
{
    if (trill == TrillWavyContinue || trill == (TrillMark | TrillWavyContinue))
        trill &= ~TrillWavyContinue;
}

bool Expression::swapSlurSide()
{
    if (slur == SlurAbove) {
        slur = SlurBelow;
        return true;
    }
    if (slur == SlurBelow) {
        slur = SlurAbove;
        return true;
    }
    return false;
}

void Expression::setCombiningTremolo(int lines, TremoloType type)
{
    tremoloLineCount = std::uint8_t(lines);
    tremoloType = type;
}

// The item order is the stored format's and differs from the field order.
void Expression::write(Wirepack::WriteStream& stream) const
{
    stream.write(technical);
    stream.write(articulation);
    stream.write(technique);
    stream.write(harmonic);
    stream.write(string);
    stream.write(slur);
    stream.write(slurEnd);
    stream.write(tied);
    stream.write(tiedEnd);
    stream.write(trill);
    stream.write(tremoloLineCount);
    if (stream.applicationDataVersion() >= tremoloTypeVersion)
        stream.write(tremoloType);
}

// Every item takes four bytes and a failed read does not move the stream, so once one item is
// missing all later ones are too: checking the last item tells whether the whole expression was
// there.
bool Expression::read(Wirepack::ReadStream& stream)
{
    technical = stream.read<std::int32_t>();
    articulation = stream.read<std::int32_t>();
    technique = stream.read<Voicebook::Technique>();
    harmonic = stream.read<std::uint8_t>();
    string = stream.read<String>();
    slur = stream.read<SlurBegin>();
    slurEnd = stream.read<SlurEnd>();
    tied = stream.read<std::uint8_t>();
    tiedEnd = stream.read<std::uint8_t>();
    trill = stream.read<std::uint8_t>();
    bool ok = true;
    tremoloLineCount = stream.read<std::uint8_t>(&ok);
    if (stream.applicationDataVersion() < tremoloTypeVersion) {
        tremoloType = NoTremolo;
        return ok;
    }
    tremoloType = stream.read<TremoloType>(&ok);
    return ok;
}

} // namespace Toneforge
