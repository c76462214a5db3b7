/*
 * Checks the filter designs of Sieve against those an external Python tool reports. One table of
 * cases drives both sides: each case is turned into a command-line argument for the tool and into
 * a Design call here. The tool runs once for the whole table and prints a JSON array, whose
 * entries are matched to the cases by index, so the order of the table must be the same on both
 * sides. Poles, zeros and gain are compared for every case, expanded polynomials only for the
 * lower orders. Without the interpreter or scipy the test is skipped rather than failed.
 */
#include <Sieve/Design.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <map>
#include <string>
#include <numbers>
#include <vector>

using namespace Sieve::IIR;

namespace {

// Debian's own interpreter, the one python3-scipy installs into; another python on the PATH may lack
// scipy or carry another version of it.
const QString pythonPath = "/usr/bin/python3";
// The exit status by which the tool reports that scipy is absent; it turns the run into a skip,
// while another nonzero status fails the test.
constexpr int skipExitCode = 77;

using Roots = std::vector<std::complex<double>>;

struct Reference
{
    Roots zeros;
    Roots poles;
    double gain = 0.0;
    std::vector<double> b;
    std::vector<double> a;
};

// One design to compare. The frequencies are in radians per sample; second matters only to the two
// band kinds and ripple only to chebyshev.
struct Case
{
    const char* kind; // as the tool names it
    int order;
    double first;
    double second;
    double ripple;

    // Joins the fields with colons. Seventeen significant digits let a double survive the trip
    // through text unchanged, so both sides design from identical inputs.
    QString argument() const
    {
        return QString("%1:%2:%3:%4:%5")
            .arg(kind)
            .arg(order)
            .arg(first, 0, 'g', 17)
            .arg(second, 0, 'g', 17)
            .arg(ripple, 0, 'g', 17);
    }
};

// Maps 22050 Hz to pi, that is, a sample rate of 44100 Hz: 1000 Hz becomes about 0.1425.
double radians(double hz)
{
    return hz * std::numbers::pi / 22050.0;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"lowpass", 1, radians(1000), 0, 0},
        {"lowpass", 2, radians(35.196678), 0, 0},
        {"lowpass", 5, radians(12000), 0, 0},
        {"lowpass", 8, radians(440), 0, 0},
        {"lowpass", 12, radians(35.196678), 0, 0},
        {"lowpass", 40, radians(3000), 0, 0},
        {"highpass", 1, radians(100), 0, 0},
        {"highpass", 4, radians(20), 0, 0},
        {"highpass", 7, radians(18000), 0, 0},
        {"highpass", 24, radians(5000), 0, 0},
        {"bandpass", 1, radians(950), radians(1050), 0},
        {"bandpass", 3, radians(500), radians(1500), 0},
        {"bandpass", 5, radians(50), radians(15000), 0}, // wide: its odd pole splits into two real ones
        {"bandpass", 8, radians(200), radians(250), 0},
        {"bandpass", 16, radians(10000), radians(14000), 0},
        {"chebyshev", 1, radians(900), radians(1100), -3},
        {"chebyshev", 2, radians(900), radians(1100), -3},
        {"chebyshev", 5, radians(100), radians(8000), 0.5},
        {"chebyshev", 8, radians(1800), radians(2200), -1},
        {"chebyshev", 12, radians(31.677), radians(38.716), -3},
    };
    return table;
}

// Returns what Design returns, with the result in P. A kind that matches none of the three names
// is designed as Chebyshev, so a new kind needs its own branch.
bool design(const Case& c, FilterParameters<double>& P)
{
    const std::string kind = c.kind;
    if (kind == "lowpass")
        return Design<double>::lowPass(c.first, c.first, c.order, P);
    if (kind == "highpass")
        return Design<double>::highPass(c.first, c.first, c.order, P);
    // This overload gets centre and width instead of edges: 950 and 1050 Hz become 1000 and 100,
    // in radians. The Chebyshev call below passes the edges themselves.
    if (kind == "bandpass")
        return Design<double>::bandPass((c.first + c.second) / 2, c.second - c.first, c.order, P);
    return Design<double>::bandPass(ChebyshevI, c.first, c.second, unsigned(c.order), P, c.ripple);
}

// JSON has no complex numbers, so each root arrives as a pair of real and imaginary part.
Roots rootsFrom(const QJsonArray& array)
{
    Roots roots;
    for (const QJsonValue& value : array)
        roots.emplace_back(value.toArray().at(0).toDouble(), value.toArray().at(1).toDouble());
    return roots;
}

std::vector<double> valuesFrom(const QJsonArray& array)
{
    std::vector<double> values;
    for (const QJsonValue& value : array)
        values.push_back(value.toDouble());
    return values;
}

// The largest distance between our roots and scipy's, each of ours paired with the nearest of
// theirs not yet paired; infinity when the counts differ.
double largestRootDistance(const Roots& ours, const Roots& theirs)
{
    if (ours.size() != theirs.size())
        return INFINITY;
    std::vector<bool> used(theirs.size(), false);
    double largest = 0.0;
    for (const std::complex<double>& root : ours) {
        size_t best = 0;
        double bestDistance = INFINITY;
        for (size_t i = 0; i < theirs.size(); ++i) {
            // A NaN distance never compares as smaller, so a NaN root of ours leaves bestDistance
            // infinite and fails the caller's bound.
            if (!used[i] && std::abs(root - theirs[i]) < bestDistance) {
                bestDistance = std::abs(root - theirs[i]);
                best = i;
            }
        }
        // Each of theirs serves once, so a double root of ours needs two of theirs close by.
        used[best] = true;
        largest = std::max(largest, bestDistance);
    }
    return largest;
}

// The coefficients of gain * prod(z - root), highest power first, as scipy writes b and a.
std::vector<double> polynomial(const std::vector<std::complex<double>>& roots, double gain)
{
    std::vector<std::complex<double>> coefficients = {1.0};
    for (const std::complex<double>& root : roots) {
        coefficients.push_back(0.0);
        // Multiplies by (z - root) in place. Running downwards keeps coefficients[i - 1] at its
        // old value until it has been used: roots 1 and 2 take {1} to {1, -1} and then to {1, -3,
        // 2}.
        for (size_t i = coefficients.size() - 1; i > 0; --i)
            coefficients[i] -= root * coefficients[i - 1];
    }
    std::vector<double> real;
    // Complex roots in conjugate pairs leave only rounding in the imaginary parts, which are
    // dropped.
    for (const std::complex<double>& c : coefficients)
        real.push_back(gain * c.real());
    return real;
}

// The largest difference of two coefficient lists relative to the largest coefficient.
double largestCoefficientDifference(const std::vector<double>& ours, const std::vector<double>& theirs)
{
    // Infinity fails the caller's bound and keeps the loop below from indexing past the shorter
    // list.
    if (ours.size() != theirs.size())
        return INFINITY;
    double scale = 0.0;
    double largest = 0.0;
    for (size_t i = 0; i < ours.size(); ++i) {
        scale = std::max(scale, std::abs(theirs[i]));
        largest = std::max(largest, std::abs(ours[i] - theirs[i]));
    }
    return largest / scale;
}

Roots asDouble(const FilterParameters<double>::Roots& roots)
{
    return Roots(roots.begin(), roots.end());
}

} // namespace

TEST(SieveAgainstScipy, DesignsMatchButterAndCheby1)
{
    if (!QFileInfo(pythonPath).isExecutable())
        GTEST_SKIP() << pythonPath.toStdString() << " is missing; the designs are not compared with scipy.signal";
    QStringList arguments = {SIEVE_SCIPY_TOOL};
    for (const Case& c : cases())
        arguments << c.argument();
    QProcess tool;
    tool.start(pythonPath, arguments);
    // Also false when the process could not start; the limit is two minutes for all cases
    // together.
    ASSERT_TRUE(tool.waitForFinished(120000)) << "the scipy tool did not finish";
    if (tool.exitCode() == skipExitCode)
        GTEST_SKIP() << "scipy is not installed (scripts/setup installs python3-scipy): "
                     << tool.readAllStandardError().trimmed().toStdString();
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // Output that is not valid JSON yields an empty array, which the size check below then
    // rejects.
    const QJsonArray references = QJsonDocument::fromJson(tool.readAllStandardOutput()).array();
    ASSERT_EQ(references.size(), qsizetype(cases().size()));

    struct Worst
    {
        double root = 0.0, gain = 0.0, coefficient = 0.0;
    };
    std::map<std::string, Worst> worst;
    for (size_t i = 0; i < cases().size(); ++i) {
        const Case& c = cases()[i];
        SCOPED_TRACE(c.argument().toStdString());
        const QJsonObject reference = references.at(qsizetype(i)).toObject();
        FilterParameters<double> P;
        // A refused design ends the whole test, whereas the EXPECT checks below let the remaining
        // cases run.
        ASSERT_TRUE(design(c, P));

        const double poleDistance = largestRootDistance(asDouble(P.poles()), rootsFrom(reference["poles"].toArray()));
        const double zeroDistance = largestRootDistance(asDouble(P.zeros()), rootsFrom(reference["zeros"].toArray()));
        EXPECT_LT(poleDistance, 1e-12);
        EXPECT_LT(zeroDistance, 1e-12);
        const double theirGain = reference["gain"].toDouble();
        // Relative, because gains span many magnitudes: that of the order 12 low pass at 35.196678
        // Hz is below 1e-30, where an absolute bound would mean nothing.
        const double gainError = std::abs(P.normalisation() - theirGain) / theirGain;
        EXPECT_LT(gainError, 1e-10) << "ours " << P.normalisation() << ", theirs " << theirGain;
        Worst& kind = worst[c.kind];
        kind.root = std::max({kind.root, poleDistance, zeroDistance});
        kind.gain = std::max(kind.gain, gainError);

        // Expanding many roots that lie close together magnifies rounding, so higher orders are
        // judged by roots and gain alone.
        if (c.order <= 8) {
            const double bError = largestCoefficientDifference(polynomial(asDouble(P.zeros()), P.normalisation()),
                valuesFrom(reference["b"].toArray()));
            // The denominator's leading coefficient is 1, so the gain goes into b only.
            const double aError = largestCoefficientDifference(polynomial(asDouble(P.poles()), 1.0),
                valuesFrom(reference["a"].toArray()));
            EXPECT_LT(bError, 1e-10);
            EXPECT_LT(aError, 1e-10);
            kind.coefficient = std::max({kind.coefficient, bError, aError});
        }
    }
    // For the closing note: how far from scipy.signal the designs land.
    for (const auto& [kind, w] : worst)
        std::cout << kind << ": largest root distance " << w.root << ", relative gain difference " << w.gain
                  << ", relative b/a difference " << w.coefficient << std::endl;
}
