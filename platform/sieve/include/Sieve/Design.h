#pragma once

#include <Sieve/DesignType.h>
#include <Sieve/FilterParameters.h>
#include <Sieve/sieve_export.h>

namespace Sieve::IIR {

// IIR filter designs: an analog prototype of the given order, moved to the pass band by the
// prewarped bilinear transform, into zeros, poles and the normalisation that makes the pass band peak
// at 1. Frequencies are in radians per sample (pi is the Nyquist frequency). Everything is computed
// in double; float callers get the roots rounded once at the end and a normalisation that fits the
// rounded roots. Stateless; callable from any thread.
//
// Every design fills P and returns true. It is refused, with a warning, P cleared and false, for an
// edge at or below 0 or at or above pi, a lower band edge not below the upper one, an order outside
// 1 to maxOrder, or (Chebyshev) a ripple of 0 or not finite.
template <typename T>
class SIEVE_EXPORT Design
{
public:
    static constexpr int maxOrder = 64;

    // Butterworth of order n, -3.01 dB at w, gain 1 at DC; n zeros at z = -1. stopEdge is where an
    // order estimate would want the stop band to begin; a given order does not need it.
    [[nodiscard]] static bool lowPass(T w, T stopEdge, int n, FilterParameters<T>& P);
    // Butterworth of order n, -3.01 dB at w, gain 1 at Nyquist; n zeros at z = +1.
    [[nodiscard]] static bool highPass(T w, T stopEdge, int n, FilterParameters<T>& P);
    // Butterworth band-pass with -3.01 dB at w - width/2 and w + width/2: 2n poles, n zeros at each
    // of z = +1 and z = -1, gain 1 at the centre.
    [[nodiscard]] static bool bandPass(T w, T width, int n, FilterParameters<T>& P);
    // Band-pass from lo to hi of the given family: Butterworth as above, or ChebyshevI with |ripple|
    // dB of ripple in the pass band, -|ripple| dB at lo and hi and a peak of 1 (ripple is unused for
    // Butterworth). 2n poles, as scipy.signal counts band-pass orders.
    [[nodiscard]] static bool bandPass(DesignType type, T lo, T hi, unsigned n, FilterParameters<T>& P, T ripple);
};

extern template class Design<float>;
extern template class Design<double>;

} // namespace Sieve::IIR
