#pragma once

namespace Sieve::IIR {

// The response family of a design. The values are bit flags beside the pass kinds of callers that
// combine them (a Chebyshev band-pass is ChebyshevI | 4).
enum DesignType : int {
    Butterworth = 16, // maximally flat, -3.01 dB at the edges
    ChebyshevI = 32, // equal ripple in the pass band, -|ripple| dB at the edges
};

} // namespace Sieve::IIR
