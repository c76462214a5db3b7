#pragma once

#include <Mathic/Vector2T.h>
#include <Mathic/mathic_export.h>

#include <cstdint>

namespace Mathic {

// A small, fast, copyable uniform generator (xoshiro256**). The same seed gives the same sequence on
// every machine; a copy continues the same sequence independently.
class MATHIC_EXPORT RandomUniform
{
public:
    explicit RandomUniform(std::uint64_t seed = 1);

    // A seed that differs from call to call and from run to run.
    static std::uint64_t randomSeed();

    void seed(std::uint64_t seed);
    std::uint64_t next64();

    // Uniform in [0, 1).
    double rand01();
    // Uniform in [-1, 1].
    float rand11();
    // Uniform in [-x, x].
    float randXX(float x);
    // Uniform in [0, x).
    float rand0X(float x);
    // Uniform integer in 0 to count - 1; 0 for a count below 1.
    int rand0X(int count);
    // Uniform in [minimum, maximum].
    float randMinMax(float minimum, float maximum);
    int randMinMax(int minimum, int maximum);
    // Uniform over the disc of the radius around the origin.
    Vector2T<float> randVecInCircle(float radius);

private:
    std::uint64_t m_state[4];
};

} // namespace Mathic
