#pragma once

#include <Wirepack/ReadStream.h>

#include <QtGlobal>

#include <cmath>

namespace Timbrekit {

// Reads the 4-byte items of a layer payload. The first failure sticks: every later read gives 0
// without touching the stream, so nothing is taken from bytes that belong to whatever follows a
// missing item. Payload readers read into a temporary and take it over only when ok() holds at the
// end, so a failed read leaves the definition as it was.
class PayloadReader
{
public:
    explicit PayloadReader(Wirepack::ReadStream& stream)
        : m_stream(stream)
    { }

    bool ok() const { return m_ok; }

    qint32 readInt()
    {
        if (!m_ok)
            return 0;
        return m_stream.read<qint32>(&m_ok);
    }

    // Far beyond any amplitude, gain, duration or frequency a layer uses, yet low enough that the
    // products of a few layers stay finite in float.
    static constexpr float maxMagnitude = 1.0e6f;

    // True for a finite value of magnitude at most maxMagnitude.
    static bool isInRange(float value) { return std::fabs(value) <= maxMagnitude; }

    // A value that is not a finite number, or of magnitude beyond maxMagnitude, fails the payload:
    // nothing the layer types compute with it would be sound.
    float readFloat();

    // The count in front of a list whose items take itemBytes each. Fails, before the caller
    // allocates anything, when it is negative, above limit or more than the bytes left can hold.
    // Gives the count as read (0 when it is missing), for the caller's trace.
    qint32 readCount(quint32 limit, unsigned int itemBytes);

private:
    Wirepack::ReadStream& m_stream;
    bool m_ok = true;
};

} // namespace Timbrekit
