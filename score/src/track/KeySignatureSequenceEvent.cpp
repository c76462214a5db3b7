/*
 * Holds a key change as a signed count of fifths, sharps positive and flats negative, beside the
 * key in force before it, and gives its byte form, drawn width and transposition. The preceding
 * key counts once the new one has no signs: totalSignsToRender then returns the old number of
 * signs, and visualXRange makes room for them.
 */
#include <Scorebase/KeySignatureSequenceEvent.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace Scorebase {

namespace {

// Key values come from byte streams too, so the arithmetic runs wide enough not to overflow.
int magnitude(int value)
{
    // The smallest int, -2147483648, has no positive counterpart in int, so its magnitude is
    // capped at 2147483647.
    return int(std::min<int64_t>(std::abs(int64_t(value)), std::numeric_limits<int>::max()));
}

} // namespace

KeySignatureSequenceEvent::KeySignatureSequenceEvent(int fifths, int precedingFifths)
    : m_fifths(fifths)
    , m_precedingFifths(precedingFifths)
{ }

KeySignatureSequenceEvent* KeySignatureSequenceEvent::asKeySignatureEvent()
{
    return this;
}

std::shared_ptr<SequenceTrack::Event> KeySignatureSequenceEvent::clone() const
{
    return std::make_shared<KeySignatureSequenceEvent>(*this);
}

void KeySignatureSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    writeCore(stream);
    stream.write<int32_t>(m_fifths);
    stream.write<int32_t>(m_precedingFifths);
}

bool KeySignatureSequenceEvent::read(Wirepack::ReadStream& stream)
{
    if (!readCore(stream))
        return false;
    m_fifths = stream.read<int32_t>();
    m_precedingFifths = stream.read<int32_t>();
    return true;
}

unsigned int KeySignatureSequenceEvent::type() const
{
    return TypeKeySignature;
}

bool KeySignatureSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    const auto* key = dynamic_cast<const KeySignatureSequenceEvent*>(&other);
    return key && equalsCore(other) && m_fifths == key->m_fifths;
}

int KeySignatureSequenceEvent::totalSignsToRender() const
{
    // A change from three flats to no signs gives 3, the signs to be cancelled; from three flats
    // to two sharps gives 2.
    return m_fifths != 0 ? magnitude(m_fifths) : magnitude(m_precedingFifths);
}

float KeySignatureSequenceEvent::symbolWidth()
{
    return 1.05f;
}

SequenceTrack::Event::VisualXRange KeySignatureSequenceEvent::visualXRange() const
{
    const int signs = totalSignsToRender();
    if (signs == 0)
        return VisualXRange();
    return VisualXRange(0.5f, symbolWidth() * float(signs) + 1.5f);
}

// A semitone up is seven fifths up, so the key moves by the k fifths with 7k = s (mod 12).
void KeySignatureSequenceEvent::transpose(int semitones)
{
    // The second modulo makes negative steps positive: -1 becomes 11. As 7 and 12 share no factor,
    // the loop ends with k at 11 or less.
    const int s = int(((int64_t(semitones) % 12) + 12) % 12);
    int k = 0;
    while ((7 * k) % 12 != s)
        ++k;
    int64_t fifths = int64_t(m_fifths) + k;
    // Keys beyond six sharps are respelled by whole circles of twelve fifths: three sharps down a
    // semitone gives k = 5, then 8, then -4, four flats.
    if (fifths > 6)
        fifths -= 12 * ((fifths - 6 + 11) / 12);
    m_fifths = int(std::max<int64_t>(fifths, std::numeric_limits<int>::min()));
}

} // namespace Scorebase
