/*
 * Checks the filter designs against closed-form answers that are computed apart from the root
 * arithmetic under test. A table of cases, with edges in radians per sample, is turned into
 * filters by one dispatcher; the responses are read back in dB and compared with the analytic
 * magnitude at a set of probe frequencies. Further tests look at the roots themselves, the
 * pass-band peak, monotonic flanks, the gain factor, empty filters, refusals and the largest
 * order. Tests share no mutable state, so they can run in any order.
 */
#include <Sieve/Design.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using Basalt::Trace;
using KorvTest::TraceCapture;
using namespace Sieve::IIR;

namespace {

constexpr double pi = std::numbers::pi;

double radians(double hz)
{
    return hz * pi / 22050.0;
}

// Chebyshev is a kind of its own because it goes through the other bandPass overload and is the
// one kind whose ripple matters.
enum class Kind { LowPass, HighPass, BandPass, Chebyshev };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::LowPass: return "low-pass";
    case Kind::HighPass: return "high-pass";
    case Kind::BandPass: return "band-pass";
    case Kind::Chebyshev: return "Chebyshev band-pass";
    }
    return "";
}

// One design to try. The edges are in radians per sample and held in double, so the analytic
// response uses the unrounded edges even when the design is made in float.
struct Case
{
    Kind kind;
    int order;
    double lo; // the cut-off of a low- or high-pass
    // Equal to lo for a low- or high-pass, so code that walks over both edges needs no special
    // case; it just visits the same edge twice.
    double hi;
    // In dB, and read only for Chebyshev cases. The sign carries no meaning: the design and the
    // analytic formula both take the absolute value.
    double ripple = -3.0;

    // Labels a failure. The edges appear in radians per sample with six decimals, so a 20 Hz edge
    // reads 0.002850.
    std::string name() const
    {
        return std::string(kindName(kind)) + " order " + std::to_string(order) + " " + std::to_string(lo) + " to "
            + std::to_string(hi);
    }
};

// Makes the design for a case and passes on its success flag. The stop edges given to the low- and
// high-pass are plausible values that the design ignores.
template <typename T>
bool design(const Case& c, FilterParameters<T>& P)
{
    switch (c.kind) {
    case Kind::LowPass: return Design<T>::lowPass(T(c.lo), T(1.1 * c.lo), c.order, P);
    case Kind::HighPass: return Design<T>::highPass(T(c.lo), T(0.9 * c.lo), c.order, P);
    // This overload takes centre and width, so the edges are rebuilt inside it: 0.95 w and 1.05 w
    // go in as w and 0.1 w. In float that adds a little rounding to the edges.
    case Kind::BandPass: return Design<T>::bandPass(T((c.lo + c.hi) / 2), T(c.hi - c.lo), c.order, P);
    case Kind::Chebyshev: return Design<T>::bandPass(ChebyshevI, T(c.lo), T(c.hi), unsigned(c.order), P, T(c.ripple));
    }
    return false;
}

// Chebyshev polynomial T_n(x) squared, for any real x.
double chebyshevSquared(int n, double x)
{
    // The cosine form holds for |x| up to 1 and the cosh form beyond, where acos has no real
    // value. Dropping the sign of x is harmless because T_n is even or odd and the result is
    // squared. For n = 2 and x = 2, T_2 is 2 * 4 - 1 = 7 and the result 49.
    const double t = std::abs(x) <= 1.0 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(std::abs(x)));
    return t * t;
}

// |H|^2 of the design in closed form: the prototype's at the analog frequency the prewarped
// bilinear transform and the frequency transform give w, in dB.
double analyticDb(const Case& c, double w)
{
    // From here x is the frequency on the prototype's axis, whose pass band is |x| up to 1. For a
    // band-pass, omega = high gives x = 1, omega = low gives x = -1, and the geometric mean of the
    // two gives 0.
    const double omega = std::tan(w / 2.0);
    const double low = std::tan(c.lo / 2.0);
    const double high = std::tan(c.hi / 2.0);
    double x = 0.0;
    switch (c.kind) {
    case Kind::LowPass: x = omega / low; break;
    case Kind::HighPass: x = low / omega; break;
    case Kind::BandPass:
    case Kind::Chebyshev: x = (omega * omega - low * high) / ((high - low) * omega); break;
    }
    // The power falls by 1 + epsilon^2 T_n(x)^2. At either edge T_n squared is 1, which leaves
    // exactly 10^(|ripple| / 10), or -|ripple| dB.
    if (c.kind == Kind::Chebyshev) {
        const double epsilonSquared = std::pow(10.0, std::abs(c.ripple) / 10.0) - 1.0;
        return -10.0 * std::log10(1.0 + epsilonSquared * chebyshevSquared(c.order, x));
    }
    // 1 + x^(2n) in logarithms, so that order 40 far in the stop band does not overflow.
    const double logPower = 2.0 * c.order * std::log(std::abs(x));
    // Above 50 the 1 is less than e^-50 of the sum, far below double precision, so it can be
    // dropped. At an edge logPower is 0 and the result is -10 log10(2) = -3.01 dB; at a band
    // centre it is -infinity, exp gives 0 and the result is 0 dB.
    const double log1p = logPower > 50.0 ? logPower : std::log1p(std::exp(logPower));
    return -10.0 * log1p / std::log(10.0);
}

// Starts from the natural logarithm rather than the amplitude, so a stop band too deep for a
// double amplitude still gives a finite dB value. The gain factor is not included.
template <typename T>
double responseDb(const FilterParameters<T>& P, double w)
{
    return 20.0 * P.logAmplitudeResponse(w) / std::log(10.0);
}

// Orders 1 to 40 at corner frequencies from 20 Hz to 21 kHz; band-passes a tenth and a half of an
// octave-ish wide around them.
std::vector<Case> analyticCases()
{
    std::vector<Case> cases;
    for (const int order : {1, 2, 3, 4, 7, 12, 16, 25, 40}) {
        for (const double hz : {20.0, 35.196678, 1000.0, 10000.0, 21000.0}) {
            const double w = radians(hz);
            cases.push_back({Kind::LowPass, order, w, w});
            cases.push_back({Kind::HighPass, order, w, w});
            // Bands around 21 kHz would reach pi or pass it (1.05 * 21000 is 22050 Hz) and be
            // refused, so that corner is used for low- and high-passes only.
            if (hz < 20000.0) {
                cases.push_back({Kind::BandPass, order, 0.95 * w, 1.05 * w});
                cases.push_back({Kind::BandPass, order, 0.5 * w, 1.5 * w});
                cases.push_back({Kind::Chebyshev, order, 0.9 * w, 1.1 * w, -3.0});
                // A positive ripple here, beside the negative one above, exercises both signs.
                cases.push_back({Kind::Chebyshev, order, 0.5 * w, 1.5 * w, 0.5});
            }
        }
    }
    return cases;
}

// Where the response is compared: the edges, just inside and outside them, and a grid over the
// whole band.
std::vector<double> probes(const Case& c)
{
    std::vector<double> w = {c.lo, c.hi};
    for (const double edge : {c.lo, c.hi})
        for (const double factor : {0.7, 0.9, 0.99, 1.01, 1.1, 1.3})
            w.push_back(edge * factor);
    // Half-step offsets run the grid from pi/128 to 127 pi/128, so it never lands on 0 or pi,
    // where zeros on the unit circle make the logarithm -infinity.
    for (int i = 0; i < 64; ++i)
        w.push_back(pi * (i + 0.5) / 64.0);
    // An edge times a factor can leave the band: 1.1 * 21000 Hz is 23100 Hz, past Nyquist, while
    // 1.01 * 21000 Hz stays.
    w.erase(std::remove_if(w.begin(), w.end(), [](double v) { return !(v > 0.0 && v < pi); }), w.end());
    return w;
}

// The float design's response at w lies where the analytic response lies within a relative step
// of 1e-4 around w (at 20 Hz, 0.002 Hz).
testing::AssertionResult withinFloatStepOfTheDesign(const Case& c, const FilterParameters<float>& P, double w)
{
    constexpr double step = 1e-4;
    const double a = analyticDb(c, w * (1 - step));
    const double b = analyticDb(c, w * (1 + step));
    // The probe is rounded to float as a float caller's would be. The bounds below use min and max
    // because the response rises at a lower edge and falls at an upper one; a NaN fails both
    // comparisons.
    const double got = responseDb(P, float(w));
    if (got >= std::min(a, b) - 0.01 && got <= std::max(a, b) + 0.01)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << got << " dB at w = " << w << " is outside " << a << " to " << b << " dB";
}

} // namespace

TEST(SieveDesign, DoubleDesignsFollowTheAnalyticResponse)
{
    double worst = 0.0;
    std::string worstCase;
    for (const Case& c : analyticCases()) {
        SCOPED_TRACE(c.name());
        FilterParameters<double> P;
        ASSERT_TRUE(design(c, P));
        for (const double w : probes(c)) {
            const double expected = analyticDb(c, w);
            const double got = responseDb(P, w);
            // Deep in the stop band the last digits of a root far from w carry hundreds of dB.
            const double tolerance = 1e-7 * std::max(1.0, std::abs(expected));
            // The tolerance is 1e-7 dB down to a level of -1 dB and relative below it: at -500 dB
            // the values may differ by 5e-5 dB.
            ASSERT_NEAR(got, expected, tolerance) << "at w = " << w;
            if (std::abs(got - expected) > worst) {
                worst = std::abs(got - expected);
                worstCase = c.name();
            }
        }
    }
    RecordProperty("worst_dB", std::to_string(worst) + " in " + worstCase);
}

TEST(SieveDesign, FloatDesignsStayFiniteAndHitTheirEdges)
{
    for (const Case& c : analyticCases()) {
        SCOPED_TRACE(c.name());
        FilterParameters<float> P;
        ASSERT_TRUE(design(c, P));
        for (const double w : probes(c)) {
            const float a = P.amplitudeResponseWithoutGainFactor(float(w));
            ASSERT_TRUE(std::isfinite(a)) << "at w = " << w;
            // Zero is allowed, since a deep stop band can underflow a float. What must not appear
            // is an infinity or a NaN from overflowing products.
            ASSERT_GE(a, 0.0f);
        }
        // Rounding the roots to float moves the edges by about a float's step in w, which a steep
        // Chebyshev flank (order 40, 20 Hz, a fifth of an octave wide) turns into tenths of a dB.
        for (const double edge : {c.lo, c.hi})
            EXPECT_TRUE(withinFloatStepOfTheDesign(c, P, edge));
    }
}

TEST(SieveDesign, PassBandsPeakAtOne)
{
    for (const Case& c : analyticCases()) {
        SCOPED_TRACE(c.name());
        FilterParameters<double> P;
        ASSERT_TRUE(design(c, P));
        switch (c.kind) {
        case Kind::LowPass: EXPECT_NEAR(P.amplitudeResponseWithoutGainFactor(0.0), 1.0, 1e-12); break;
        case Kind::HighPass: EXPECT_NEAR(P.amplitudeResponseWithoutGainFactor(pi), 1.0, 1e-12); break;
        case Kind::BandPass: {
            // The peak sits at the geometric mean of the prewarped edges, not midway between lo
            // and hi: a band from 500 to 1500 Hz peaks near 867 Hz.
            const double centre = 2.0 * std::atan(std::sqrt(std::tan(c.lo / 2) * std::tan(c.hi / 2)));
            EXPECT_NEAR(P.amplitudeResponseWithoutGainFactor(centre), 1.0, 1e-12);
            break;
        }
        case Kind::Chebyshev: {
            // The pass band ripples between -|ripple| and 0 dB and reaches both.
            double highest = -1e9;
            double lowest = 1e9;
            for (int i = 0; i <= 2000; ++i) {
                const double db = responseDb(P, c.lo + (c.hi - c.lo) * i / 2000.0);
                highest = std::max(highest, db);
                lowest = std::min(lowest, db);
            }
            EXPECT_LE(highest, 1e-9);
            // Order 1 has a single broad maximum at the centre, which the samples nearly hit.
            // Higher orders have narrower ripples that a sample can miss by more, hence the looser
            // floor.
            EXPECT_GE(highest, c.order == 1 ? -1e-3 : -0.05);
            // The first and last samples fall on lo and hi, where the response is at the bottom of
            // the ripple, so the minimum can be held to a tight tolerance.
            EXPECT_NEAR(lowest, -std::abs(c.ripple), 1e-7);
            break;
        }
        }
    }
}

TEST(SieveDesign, ButterworthResponsesAreMonotonicOnEachSideOfThePassBand)
{
    for (const Case& c : analyticCases()) {
        if (c.kind == Kind::Chebyshev)
            continue;
        SCOPED_TRACE(c.name());
        FilterParameters<double> P;
        ASSERT_TRUE(design(c, P));
        const double centre = 2.0 * std::atan(std::sqrt(std::tan(c.lo / 2) * std::tan(c.hi / 2)));
        // Starts just above 0 because high- and band-passes have zeros at z = 1, where the
        // logarithm is -infinity.
        double previous = P.logAmplitudeResponse(1e-6);
        for (int i = 1; i < 4000; ++i) {
            const double w = pi * i / 4000.0;
            const double now = P.logAmplitudeResponse(w);
            const bool rising = c.kind == Kind::HighPass || (c.kind == Kind::BandPass && w < centre);
            // Within one grid step of a band-pass centre, the previous and current samples may lie
            // on opposite sides of the peak, so neither direction can be demanded there.
            if (c.kind != Kind::BandPass || std::abs(w - centre) > pi / 4000.0) {
                // A flat stretch may wobble in its last digits.
                if (rising)
                    ASSERT_GE(now, previous - 1e-9) << "at w = " << w;
                else
                    ASSERT_LE(now, previous + 1e-9) << "at w = " << w;
            }
            previous = now;
        }
    }
}

// The prototype's poles lie on a circle of radius tan(w/2) around s = 0, which the bilinear
// transform maps to the circle with centre (1 + O^2)/(1 - O^2) and radius 2 O/(1 - O^2).
TEST(SieveDesign, LowAndHighPassRootsLieWhereTheBilinearTransformPutsThem)
{
    for (const Case& c : analyticCases()) {
        if (c.kind != Kind::LowPass && c.kind != Kind::HighPass)
            continue;
        SCOPED_TRACE(c.name());
        FilterParameters<double> P;
        ASSERT_TRUE(design(c, P));
        const double omega = std::tan(c.lo / 2.0);
        // With omega = 0.5 the centre is 1.25 / 0.75 = 1.667 and the radius 1.333, so the circle
        // meets the real axis at 1/3, which is where s = -0.5 maps. Above a quarter of the
        // sampling rate omega exceeds 1 and the centre turns negative. At exactly 11025 Hz both
        // divisions would be by zero, so no case may use that corner.
        const double centre = (1 + omega * omega) / (1 - omega * omega);
        const double radius = std::abs(2 * omega / (1 - omega * omega));
        ASSERT_EQ(P.poles().size(), size_t(c.order));
        for (const auto& pole : P.poles()) {
            EXPECT_LT(std::abs(pole), 1.0);
            // Measured relative to the radius, which is only about 0.00285 at 20 Hz; an absolute
            // tolerance would be far looser there.
            EXPECT_NEAR(std::abs(pole - centre) / radius, 1.0, 1e-9);
            if (pole.imag() != 0.0) {
                // Exact equality is intended: the design carries one root of each pair and
                // conjugates it at the end. A count of exactly 1 also shows that no two poles
                // coincide in double.
                EXPECT_EQ(std::count(P.poles().begin(), P.poles().end(), std::conj(pole)), 1);
            }
        }
        const std::complex<double> zero = c.kind == Kind::LowPass ? -1.0 : 1.0;
        // Compared exactly, too. Low-pass zeros are set to -1 directly, and a high-pass zero at s
        // = 0 maps to (1 + 0) / (1 - 0) = 1 without rounding.
        EXPECT_EQ(P.zeros(), std::vector<std::complex<double>>(size_t(c.order), zero));
    }
}

TEST(SieveDesign, BandPassesHaveTwicePolesAndHalfTheirZerosAtEachEnd)
{
    for (const Case& c : analyticCases()) {
        if (c.kind != Kind::BandPass && c.kind != Kind::Chebyshev)
            continue;
        SCOPED_TRACE(c.name());
        FilterParameters<float> P;
        ASSERT_TRUE(design(c, P));
        ASSERT_EQ(P.poles().size(), size_t(2 * c.order));
        for (const auto& pole : P.poles()) {
            EXPECT_LT(std::abs(pole), 1.0f);
            if (pole.imag() != 0.0f) {
                // At least one rather than exactly one, because rounding to float can make close
                // neighbouring poles equal.
                EXPECT_GE(std::count(P.poles().begin(), P.poles().end(), std::conj(pole)), 1);
            }
        }
        // The n zeros at s = 0 land on +1 and the n at infinity on -1, together matching the 2n
        // poles.
        EXPECT_EQ(std::count(P.zeros().begin(), P.zeros().end(), std::complex<float>(1.0f)), c.order);
        EXPECT_EQ(std::count(P.zeros().begin(), P.zeros().end(), std::complex<float>(-1.0f)), c.order);
    }
}

TEST(SieveDesign, TheGainFactorScalesOnlyTheFullResponse)
{
    FilterParameters<double> P;
    ASSERT_TRUE(Design<double>::lowPass(radians(1000), radians(1100), 4, P));
    EXPECT_EQ(P.gainFactor(), 1.0);
    P.setGainFactor(0.5);
    const double w = radians(500);
    EXPECT_DOUBLE_EQ(P.amplitudeResponse(w), 0.5 * P.amplitudeResponseWithoutGainFactor(w));
}

TEST(SieveDesign, AnEmptyFilterRespondsWithZero)
{
    const FilterParameters<float> P;
    EXPECT_TRUE(P.isEmpty());
    EXPECT_TRUE(P.poles().empty());
    EXPECT_TRUE(P.zeros().empty());
    EXPECT_EQ(P.amplitudeResponseWithoutGainFactor(1.0f), 0.0f);
    // The stored logarithm is 0, whose exponential is 1, so this holds only because
    // normalisation() tests for emptiness first.
    EXPECT_EQ(P.normalisation(), 0.0);
}

TEST(SieveDesign, RefusedDesignsLeaveTheParametersEmpty)
{
    using D = Design<float>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float w = float(radians(1000));
    const float nyquist = float(pi); // just above pi in float
    using Call = std::function<bool(FilterParameters<float>&)>;
    struct Refusal
    {
        const char* what;
        Call call;
    };
    const float lo = 0.9f * w;
    // Each row breaks one condition and keeps the other arguments valid, so the intended check is
    // the one that refuses. Some edges are derived: centre 3.0 with width 0.4 reaches 3.2, past
    // pi, and centre 0.1 with width 0.3 starts at -0.05. Order 65 is one above maxOrder.
    const Refusal refusals[] = {
        {"low-pass at 0", [](auto& P) { return D::lowPass(0.0f, 0.1f, 4, P); }},
        {"low-pass below 0", [](auto& P) { return D::lowPass(-0.1f, 0.1f, 4, P); }},
        {"low-pass at pi", [=](auto& P) { return D::lowPass(nyquist, nyquist, 4, P); }},
        {"low-pass at NaN", [=](auto& P) { return D::lowPass(nan, w, 4, P); }},
        {"low-pass order 0", [=](auto& P) { return D::lowPass(w, w, 0, P); }},
        {"low-pass order 65", [=](auto& P) { return D::lowPass(w, w, 65, P); }},
        {"high-pass at 4", [](auto& P) { return D::highPass(4.0f, 3.0f, 4, P); }},
        {"high-pass order -1", [=](auto& P) { return D::highPass(w, w, -1, P); }},
        {"band-pass past pi", [](auto& P) { return D::bandPass(3.0f, 0.4f, 4, P); }},
        {"band-pass width 0", [=](auto& P) { return D::bandPass(w, 0.0f, 4, P); }},
        {"band-pass width below 0", [=](auto& P) { return D::bandPass(w, -0.01f, 4, P); }},
        {"band-pass below 0", [](auto& P) { return D::bandPass(0.1f, 0.3f, 4, P); }},
        {"Chebyshev lo above hi", [=](auto& P) { return D::bandPass(ChebyshevI, 1.1f * w, lo, 4u, P, -3.0f); }},
        {"Chebyshev lo equal hi", [=](auto& P) { return D::bandPass(ChebyshevI, w, w, 4u, P, -3.0f); }},
        {"Chebyshev hi at pi", [=](auto& P) { return D::bandPass(ChebyshevI, w, nyquist, 4u, P, -3.0f); }},
        {"Chebyshev order 0", [=](auto& P) { return D::bandPass(ChebyshevI, lo, w, 0u, P, -3.0f); }},
        {"Chebyshev order -1 as unsigned", [=](auto& P) { return D::bandPass(ChebyshevI, lo, w, unsigned(-1), P, -3.0f); }},
        {"Chebyshev ripple 0", [=](auto& P) { return D::bandPass(ChebyshevI, lo, w, 4u, P, 0.0f); }},
        {"Chebyshev ripple NaN", [=](auto& P) { return D::bandPass(ChebyshevI, lo, w, 4u, P, nan); }},
        {"Chebyshev ripple infinite", [=](auto& P) { return D::bandPass(ChebyshevI, lo, w, 4u, P, inf); }},
        {"unknown design type", [=](auto& P) { return D::bandPass(DesignType(7), lo, w, 4u, P, -3.0f); }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        FilterParameters<float> P;
        // Fills P with a valid design first; a fresh P is empty already and could not show that
        // the refusal clears it.
        ASSERT_TRUE(D::lowPass(w, w, 4, P));
        // Created after the valid design, and anew for each row, so that the count below concerns
        // the refused call. Every refusal returns right after its warning, which makes one the
        // right number.
        TraceCapture traces;
        EXPECT_FALSE(refusal.call(P));
        EXPECT_TRUE(P.isEmpty());
        EXPECT_TRUE(P.poles().empty());
        EXPECT_TRUE(P.zeros().empty());
        EXPECT_EQ(P.amplitudeResponseWithoutGainFactor(w), 0.0f);
        EXPECT_EQ(traces.count(Trace::Warning, "Design::"), 1) << traces.dump().constData();
    }
}

// Beyond what the bench asks for: order 64 Chebyshev, 128 poles, at 20 Hz. Its float roots no longer
// keep the flanks where the design puts them, but the response stays a number.
TEST(SieveDesign, TheHighestOrderAtTheLowestFrequencyStaysFinite)
{
    FilterParameters<float> P;
    const float w = float(radians(20));
    ASSERT_TRUE(Design<float>::bandPass(ChebyshevI, 0.95f * w, 1.05f * w, 64u, P, -3.0f));
    EXPECT_EQ(P.poles().size(), 128u);
    // Checks the logarithm because the normalisation itself may underflow to 0 at this order,
    // which would say nothing about the design.
    EXPECT_TRUE(std::isfinite(P.normalisationLog()));
    for (const double hz : {20.0, 1000.0, 22000.0})
        EXPECT_TRUE(std::isfinite(P.amplitudeResponseWithoutGainFactor(float(radians(hz)))));
}
