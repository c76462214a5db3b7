#include <Sieve/FilterParameters.h>

#include <cmath>
#include <limits>

namespace Sieve::IIR {

template <typename T>
FilterParameters<T>::FilterParameters(Roots poles, Roots zeros, double normalisationLog)
    : m_poles(std::move(poles))
    , m_zeros(std::move(zeros))
    , m_normalisationLog(normalisationLog)
    , m_empty(false)
{
}

template <typename T>
double FilterParameters<T>::normalisation() const
{
    return m_empty ? 0.0 : std::exp(m_normalisationLog);
}

namespace {

template <typename T>
double sumOfLogDistances(const std::vector<std::complex<T>>& roots, std::complex<double> point)
{
    // log |d| as half the log of the squared distance: std::abs goes through hypot, which costs more
    // than the logarithm, and no root distance of a design comes near the squares' underflow.
    double sum = 0.0;
    for (const std::complex<T>& root : roots)
        sum += std::log(std::norm(point - std::complex<double>(root.real(), root.imag())));
    return 0.5 * sum;
}

} // namespace

template <typename T>
double FilterParameters<T>::logAmplitudeResponse(double w) const
{
    if (m_empty)
        return -std::numeric_limits<double>::infinity();
    const std::complex<double> point = std::polar(1.0, w);
    return m_normalisationLog + sumOfLogDistances(m_zeros, point) - sumOfLogDistances(m_poles, point);
}

template <typename T>
T FilterParameters<T>::amplitudeResponseWithoutGainFactor(T w) const
{
    return T(std::exp(logAmplitudeResponse(double(w))));
}

template class FilterParameters<float>;
template class FilterParameters<double>;

} // namespace Sieve::IIR
