/*
 * Implements the generator in two layers. seed spreads one number over the four state words
 * through splitMix64, and next64 steps that state and yields 64 bits. The other draws shape those
 * bits into ranges, so each draw moves the shared state on and the order of calls decides the
 * values. The state has no lock.
 */
#include <Mathic/RandomUniform.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>

namespace Mathic {

namespace {

std::uint64_t splitMix64(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Needs bits from 1 to 63, as a shift by 64 is undefined.
constexpr std::uint64_t rotateLeft(std::uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

} // namespace

RandomUniform::RandomUniform(std::uint64_t seedValue)
{
    seed(seedValue);
}

std::uint64_t RandomUniform::randomSeed()
{
    // The system's entropy is asked once; later seeds step a counter through splitmix64 from there,
    // so a layer made on the audio thread does not make a system call for its seed.
    static const std::uint64_t base = [] {
        std::random_device device;
        const std::uint64_t fromDevice = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return fromDevice ^ now;
    }();
    // Relaxed order is enough: the atomic add alone gives each caller its own number, and no other
    // data depends on it.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t state = base + counter.fetch_add(1, std::memory_order_relaxed) * 0x9e3779b97f4a7c15ULL;
    return splitMix64(state);
}

void RandomUniform::seed(std::uint64_t seedValue)
{
    std::uint64_t state = seedValue;
    // splitMix64 maps different states to different words, so at most one word is zero, even for
    // seed 0. An all-zero state would yield zeros forever.
    for (std::uint64_t& word : m_state)
        word = splitMix64(state);
}

std::uint64_t RandomUniform::next64()
{
    // The result and the shifted word both need m_state[1] as it was before the update below.
    const std::uint64_t result = rotateLeft(m_state[1] * 5, 7) * 9;
    const std::uint64_t shifted = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= shifted;
    m_state[3] = rotateLeft(m_state[3], 45);
    return result;
}

double RandomUniform::rand01()
{
    // A double holds 53 bits exactly, so the largest result is 1 - 2^-53 and 1 never comes out.
    return static_cast<double>(next64() >> 11) * 0x1.0p-53;
}

float RandomUniform::rand11()
{
    // 53 random bits on [0, 1], so both ends can come out.
    const double unit = static_cast<double>(next64() >> 11) / static_cast<double>((1ULL << 53) - 1);
    return static_cast<float>(unit * 2.0 - 1.0);
}

float RandomUniform::randXX(float x)
{
    return rand11() * x;
}

float RandomUniform::rand0X(float x)
{
    return static_cast<float>(rand01() * x);
}

int RandomUniform::rand0X(int count)
{
    // Returns without drawing, so the sequence does not move on.
    if (count < 1)
        return 0;
    return static_cast<int>(next64() % static_cast<std::uint64_t>(count));
}

float RandomUniform::randMinMax(float minimum, float maximum)
{
    return minimum + static_cast<float>(rand01()) * (maximum - minimum);
}

int RandomUniform::randMinMax(int minimum, int maximum)
{
    if (maximum < minimum)
        return minimum;
    // Counted in 64 bits because the full int range has 2^32 values, too many for an int.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maximum) - minimum + 1);
    return static_cast<int>(minimum + static_cast<std::int64_t>(next64() % span));
}

Vector2T<float> RandomUniform::randVecInCircle(float radius)
{
    // The square root keeps the density even over the disc rather than crowding the centre.
    const double distance = std::sqrt(rand01()) * radius;
    const double angle = rand01() * 2.0 * M_PI;
    return {static_cast<float>(distance * std::cos(angle)), static_cast<float>(distance * std::sin(angle))};
}

} // namespace Mathic
