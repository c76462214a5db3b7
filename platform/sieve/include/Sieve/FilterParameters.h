#pragma once

#include <Sieve/sieve_export.h>

#include <complex>
#include <vector>

namespace Sieve::IIR {

// A designed IIR filter as the roots of its transfer function,
//   H(z) = gainFactor * normalisation * prod(z - zeros) / prod(z - poles),
// with the normalisation chosen so that the pass band peaks at 1. Every root off the real axis comes
// with its exact conjugate. A default-constructed (empty) filter has no roots and a response of 0
// everywhere. A plain value, copied freely; not shared between threads while one writes it.
template <typename T>
class SIEVE_EXPORT FilterParameters
{
public:
    using Roots = std::vector<std::complex<T>>;

    FilterParameters() = default;
    // The roots as given; normalisationLog is the natural logarithm of the normalisation, kept as a
    // logarithm because the normalisation of a high order at a low frequency is far below the
    // smallest float (and, at order 64, below the smallest double).
    FilterParameters(Roots poles, Roots zeros, double normalisationLog);

    // The first list: the poles, inside the unit circle for a stable design.
    const Roots& poles() const { return m_poles; }
    // The second list: the zeros.
    const Roots& zeros() const { return m_zeros; }

    bool isEmpty() const { return m_empty; }
    void clear() { *this = FilterParameters(); }

    double normalisationLog() const { return m_normalisationLog; }
    // The normalisation itself: 0 when it is below the smallest double.
    double normalisation() const;

    // 1 unless set; scales amplitudeResponse() only.
    T gainFactor() const { return m_gainFactor; }
    void setGainFactor(T gainFactor) { m_gainFactor = gainFactor; }

    // |H| at w radians per sample without the gain factor, normalisation included. The logarithms of
    // the root distances are summed in double, so the result is finite for every order and edge the
    // designs accept; it is 0 for an empty filter and at a zero on the unit circle.
    T amplitudeResponseWithoutGainFactor(T w) const;
    T amplitudeResponse(T w) const { return m_gainFactor * amplitudeResponseWithoutGainFactor(w); }
    // The natural logarithm of amplitudeResponseWithoutGainFactor(w), -infinity where that is 0.
    double logAmplitudeResponse(double w) const;

private:
    Roots m_poles;
    Roots m_zeros;
    double m_normalisationLog = 0.0;
    T m_gainFactor = T(1);
    bool m_empty = true;
};

extern template class FilterParameters<float>;
extern template class FilterParameters<double>;

} // namespace Sieve::IIR
