/*
 * Checks the floats and list counts of a payload as they are read, and turns an unusable value
 * into the same lasting failure as a missing one.
 */
#include "PayloadReader.h"

#include <Basalt/Trace.h>

#include <cmath>

namespace Timbrekit {

float PayloadReader::readFloat()
{
    if (!m_ok)
        return 0.0f;
    // Taken before the read, so that the trace names the first byte of the value.
    const int position = m_stream.pos();
    const float value = m_stream.read<float>(&m_ok);
    if (m_ok && !isInRange(value)) {
        Basalt::Trace::error("PayloadReader::readFloat # Not a finite number within %g at byte %d: %g",
            double(maxMagnitude), position, double(value));
        m_ok = false;
        return 0.0f;
    }
    return value;
}

qint32 PayloadReader::readCount(quint32 limit, unsigned int itemBytes)
{
    const qint32 count = readInt();
    // The cast turns a negative count into a huge one: -1 becomes 4294967295.
    if (m_ok && (quint32(count) > limit || quint32(count) > m_stream.maxItemsLeft(itemBytes)))
        m_ok = false;
    return count;
}

} // namespace Timbrekit
