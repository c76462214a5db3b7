#include <Sieve/Design.h>

#include "AnalogPrototype_p.h"

#include <Basalt/Trace.h>

#include <cmath>
#include <numbers>

using Basalt::Trace;

namespace Sieve::IIR {

namespace {

constexpr double pi = std::numbers::pi;

// The analog frequency that the bilinear transform maps to w radians per sample.
double prewarp(double w)
{
    return std::tan(w / 2.0);
}

bool edgeInRange(double w)
{
    return w > 0.0 && w < pi; // false for NaN too
}

bool orderInRange(long long n)
{
    return n >= 1 && n <= Design<double>::maxOrder;
}

template <typename T>
std::vector<std::complex<T>> rounded(const RootSet& roots)
{
    std::vector<std::complex<T>> out;
    out.reserve(size_t(roots.count()));
    for (const double r : roots.real)
        out.emplace_back(T(r), T(0));
    for (const std::complex<double>& c : roots.upper) {
        const std::complex<T> root(T(c.real()), T(c.imag()));
        out.push_back(root);
        out.push_back(std::conj(root));
    }
    return out;
}

// Rounds the roots to T and scales them so that |H| is peak at w = reference, where the design's
// analytic response is peak. The scale is measured on the rounded roots, so a float design still
// peaks at 1.
template <typename T>
void finish(const RootForm& digital, double reference, double peak, FilterParameters<T>& P)
{
    FilterParameters<T> unscaled(rounded<T>(digital.poles), rounded<T>(digital.zeros), 0.0);
    const double normalisationLog = std::log(peak) - unscaled.logAmplitudeResponse(reference);
    P = FilterParameters<T>(unscaled.poles(), unscaled.zeros(), normalisationLog);
}

template <typename T>
bool refuse(FilterParameters<T>& P)
{
    P.clear();
    return false;
}

template <typename T>
bool singleEdgeAccepted(const char* function, double w, int n, FilterParameters<T>& P)
{
    if (!edgeInRange(w)) {
        Trace::warning("Design::%s # edge %g is not between 0 and pi; no filter", function, w);
        return refuse(P);
    }
    if (!orderInRange(n)) {
        Trace::warning("Design::%s # order %d is not between 1 and %d; no filter", function, n, Design<T>::maxOrder);
        return refuse(P);
    }
    return true;
}

template <typename T>
bool bandAccepted(double lo, double hi, long long n, FilterParameters<T>& P)
{
    if (!(edgeInRange(lo) && edgeInRange(hi) && lo < hi)) {
        Trace::warning("Design::bandPass # band %g to %g is not an interval between 0 and pi; no filter", lo, hi);
        return refuse(P);
    }
    if (!orderInRange(n)) {
        Trace::warning("Design::bandPass # order %lld is not between 1 and %d; no filter", n, Design<T>::maxOrder);
        return refuse(P);
    }
    return true;
}

// The band-pass's pass band peaks where the prototype's does at DC: at the centre of the prewarped
// band, the geometric mean of its edges.
template <typename T>
bool designBandPass(const RootSet& prototype, double lo, double hi, double peakAtCentre, FilterParameters<T>& P)
{
    const double low = prewarp(lo);
    const double high = prewarp(hi);
    const double centre = 2.0 * std::atan(std::sqrt(low * high));
    finish(bilinear(analogBandPass(prototype, low, high)), centre, peakAtCentre, P);
    return true;
}

} // namespace

template <typename T>
bool Design<T>::lowPass(T w, T /*stopEdge*/, int n, FilterParameters<T>& P)
{
    if (!singleEdgeAccepted("lowPass", double(w), n, P))
        return false;
    finish(bilinear(analogLowPass(butterworthPrototype(n), prewarp(double(w)))), 0.0, 1.0, P);
    return true;
}

template <typename T>
bool Design<T>::highPass(T w, T /*stopEdge*/, int n, FilterParameters<T>& P)
{
    if (!singleEdgeAccepted("highPass", double(w), n, P))
        return false;
    finish(bilinear(analogHighPass(butterworthPrototype(n), prewarp(double(w)))), pi, 1.0, P);
    return true;
}

template <typename T>
bool Design<T>::bandPass(T w, T width, int n, FilterParameters<T>& P)
{
    const double lo = double(w) - double(width) / 2.0;
    const double hi = double(w) + double(width) / 2.0;
    if (!bandAccepted(lo, hi, n, P))
        return false;
    return designBandPass(butterworthPrototype(n), lo, hi, 1.0, P);
}

template <typename T>
bool Design<T>::bandPass(DesignType type, T lo, T hi, unsigned n, FilterParameters<T>& P, T ripple)
{
    if (type != Butterworth && type != ChebyshevI) {
        Trace::warning("Design::bandPass # unknown design type %d; no filter", int(type));
        return refuse(P);
    }
    if (!bandAccepted(double(lo), double(hi), (long long)n, P))
        return false;
    if (type == Butterworth)
        return designBandPass(butterworthPrototype(int(n)), double(lo), double(hi), 1.0, P);
    const double rippleDb = std::abs(double(ripple));
    if (!std::isfinite(rippleDb) || rippleDb == 0.0) {
        Trace::warning("Design::bandPass # ripple %g dB is not a finite non-zero number; no filter", double(ripple));
        return refuse(P);
    }
    // An even order starts its ripple at the bottom: the prototype's DC gain, which the centre gets,
    // is -|ripple| dB there and the ripple maxima reach 1.
    const double peakAtCentre = n % 2 == 1 ? 1.0 : std::pow(10.0, -rippleDb / 20.0);
    return designBandPass(chebyshevIPrototype(int(n), rippleDb), double(lo), double(hi), peakAtCentre, P);
}

template class Design<float>;
template class Design<double>;

} // namespace Sieve::IIR
