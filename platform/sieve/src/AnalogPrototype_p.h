#pragma once

#include <complex>
#include <vector>

namespace Sieve::IIR {

// Roots of a filter with real coefficients, each root off the real axis held once (the one with
// the positive imaginary part) and standing for itself and its conjugate. Keeping one of each pair
// through every transform is what makes the conjugates of the result exact.
struct RootSet
{
    std::vector<double> real;
    std::vector<std::complex<double>> upper;

    int count() const { return int(real.size() + 2 * upper.size()); }
    // Files c as real (imaginary part exactly 0) or upper (a lower root is filed as its conjugate).
    void add(std::complex<double> c);
};

// A rational function in s or z: its gain is the leading-coefficient ratio of numerator to
// denominator.
struct RootForm
{
    RootSet poles;
    RootSet zeros;
};

// The normalised analog low-pass prototypes, with their pass band ending at 1 rad/s; their zeros
// are all at infinity.
RootSet butterworthPrototype(int order);
RootSet chebyshevIPrototype(int order, double rippleDb);

// Analog frequency transforms of a prototype whose zeros are at infinity. Zeros that stay at infinity
// are not listed; the bilinear transform puts them at z = -1.
RootForm analogLowPass(const RootSet& prototype, double cutoff);
RootForm analogHighPass(const RootSet& prototype, double cutoff);
RootForm analogBandPass(const RootSet& prototype, double lowEdge, double highEdge);

// The bilinear transform z = (1 + s) / (1 - s), analog frequency tan(w / 2) at w radians per sample;
// the zeros at infinity (as many as the poles outnumber the listed zeros) go to z = -1.
RootForm bilinear(const RootForm& analog);

// Every root in one list, each upper root followed by its conjugate.
std::vector<std::complex<double>> expand(const RootSet& roots);

} // namespace Sieve::IIR
