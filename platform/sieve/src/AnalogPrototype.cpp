#include "AnalogPrototype_p.h"

#include <cmath>
#include <numbers>

namespace Sieve::IIR {

void RootSet::add(std::complex<double> c)
{
    if (c.imag() == 0.0)
        real.push_back(c.real());
    else
        upper.push_back(c.imag() > 0.0 ? c : std::conj(c));
}

namespace {

// The poles of both prototypes lie on the angles (2k - 1) pi / (2n) from the imaginary axis; an
// odd order adds the one on the negative real axis.
RootSet prototype(int order, double realScale, double imaginaryScale)
{
    RootSet poles;
    for (int k = 1; k <= order / 2; ++k) {
        const double angle = (2 * k - 1) * std::numbers::pi / (2.0 * order);
        poles.upper.emplace_back(-realScale * std::sin(angle), imaginaryScale * std::cos(angle));
    }
    if (order % 2 == 1)
        poles.real.push_back(-realScale);
    return poles;
}

template <typename Map>
RootSet mapEach(const RootSet& roots, Map map)
{
    RootSet mapped;
    for (const double r : roots.real)
        mapped.add(map(std::complex<double>(r, 0.0)));
    for (const std::complex<double>& c : roots.upper)
        mapped.add(map(c));
    return mapped;
}

} // namespace

RootSet butterworthPrototype(int order)
{
    return prototype(order, 1.0, 1.0);
}

RootSet chebyshevIPrototype(int order, double rippleDb)
{
    const double epsilon = std::sqrt(std::pow(10.0, std::abs(rippleDb) / 10.0) - 1.0);
    const double mu = std::asinh(1.0 / epsilon) / order;
    return prototype(order, std::sinh(mu), std::cosh(mu));
}

RootForm analogLowPass(const RootSet& prototype, double cutoff)
{
    return {mapEach(prototype, [cutoff](std::complex<double> p) { return p * cutoff; }), {}};
}

RootForm analogHighPass(const RootSet& prototype, double cutoff)
{
    RootForm form{mapEach(prototype, [cutoff](std::complex<double> p) { return cutoff / p; }), {}};
    form.zeros.real.assign(size_t(prototype.count()), 0.0);
    return form;
}

RootForm analogBandPass(const RootSet& prototype, double lowEdge, double highEdge)
{
    // s -> (s^2 + centre^2) / (width s): each prototype pole p becomes the two roots of
    // s^2 - p width s + centre^2. The larger root is taken from the formula and the smaller from the
    // product of the two, so a wide band loses no digits to cancellation.
    const double width = highEdge - lowEdge;
    const double centreSquared = lowEdge * highEdge;
    RootForm form;
    for (const double p : prototype.real) {
        const double half = p * width / 2.0;
        const double discriminant = half * half - centreSquared;
        if (discriminant < 0.0) {
            form.poles.upper.emplace_back(half, std::sqrt(-discriminant));
        } else {
            const double larger = half - std::sqrt(discriminant); // half is negative
            form.poles.real.push_back(larger);
            form.poles.real.push_back(centreSquared / larger);
        }
    }
    for (const std::complex<double>& p : prototype.upper) {
        const std::complex<double> half = p * width / 2.0;
        std::complex<double> root = std::sqrt(half * half - centreSquared);
        if (std::real(std::conj(half) * root) < 0.0)
            root = -root;
        const std::complex<double> larger = half + root;
        form.poles.add(larger);
        form.poles.add(centreSquared / larger);
    }
    form.zeros.real.assign(size_t(prototype.count()), 0.0);
    return form;
}

RootForm bilinear(const RootForm& analog)
{
    const auto map = [](std::complex<double> s) { return (1.0 + s) / (1.0 - s); };
    RootForm digital{mapEach(analog.poles, map), mapEach(analog.zeros, map)};
    const int atInfinity = analog.poles.count() - analog.zeros.count();
    for (int i = 0; i < atInfinity; ++i)
        digital.zeros.real.push_back(-1.0);
    return digital;
}

std::vector<std::complex<double>> expand(const RootSet& roots)
{
    std::vector<std::complex<double>> all;
    all.reserve(size_t(roots.count()));
    for (const double r : roots.real)
        all.emplace_back(r, 0.0);
    for (const std::complex<double>& c : roots.upper) {
        all.push_back(c);
        all.push_back(std::conj(c));
    }
    return all;
}

} // namespace Sieve::IIR
