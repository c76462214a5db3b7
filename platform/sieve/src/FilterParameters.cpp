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
    double sum = 0.0;
    for (const std::complex<T>& root : roots)
        sum += std::log(std::abs(point - std::complex<double>(root.real(), root.imag())));
    return sum;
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
