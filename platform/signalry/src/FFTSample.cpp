/*
 * Keeps a lasting copy of one FFTFrame, whose pointers lead into buffers the driver reuses,
 * together with its autocorrelation and that curve's largest absolute value. The frame must be
 * valid, since its arrays are read without a check.
 */
#include <Signalry/FFTSample.h>

#include <Signalry/FFTFrame.h>

#include <algorithm>
#include <cmath>

namespace Signalry {

FFTSample::FFTSample(int index, const FFTFrame& frame, std::vector<float> autocorrelation)
    : m_index(index),
      m_endSample(double(frame.endSample)),
      m_spectrumMax(frame.spectrumMax),
      m_magnitudes(frame.magnitudes, frame.magnitudes + frame.binCount),
      m_spectrum2(std::move(autocorrelation)),
      m_raw(frame.raw, frame.raw + frame.size),
      m_windowed(frame.windowed, frame.windowed + frame.size)
{
    for (float value : m_spectrum2)
        m_spectrum2MaxAbs = std::max(m_spectrum2MaxAbs, std::abs(value));
}

const std::vector<float>& FFTSample::timeBuffer(int which) const
{
    // A static empty buffer lets an unknown selector return a valid reference too.
    static const std::vector<float> none;
    switch (which) {
    case 0:
        return m_raw;
    case 1:
        return m_windowed;
    default:
        return none;
    }
}

} // namespace Signalry
