/*
 * Checks how a version is packed into an int, printed, and overridden through KORVALE_VERSION.
 * Packing is major * 1000000 + minor * 10000 + build, so minor has room up to 99 and build up to
 * 9999. The environment belongs to the whole process, so tests that change it use a fixture that
 * saves and restores it. The last test likewise puts its process-wide flag back.
 */
#include <KorvCore/ExecutionEnvironment.h>
#include <KorvCore/Version.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

using Basalt::Trace;
using KorvTest::TraceCapture;

namespace {

// 2 * 1000000 + 1 * 10000 + 0, that is 2.1.0. A new built-in version must be entered here and
// where the tests spell out 2.1.0.
constexpr int builtInVersion = 2010000;

// Sets KORVALE_VERSION for one test and restores what the process had.
class VersionOverride : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An unset variable and an empty one both read as an empty array, so presence is kept
        // separately.
        m_hadValue = qEnvironmentVariableIsSet("KORVALE_VERSION");
        m_oldValue = qgetenv("KORVALE_VERSION");
    }
    // Runs after a failed assertion too, so an override does not leak into later tests.
    void TearDown() override
    {
        if (m_hadValue)
            qputenv("KORVALE_VERSION", m_oldValue);
        else
            qunsetenv("KORVALE_VERSION");
    }

private:
    bool m_hadValue = false;
    QByteArray m_oldValue;
};

} // namespace

TEST_F(VersionOverride, UnsetOrEmptyGivesBuiltInWithoutTrace)
{
    TraceCapture capture;
    qunsetenv("KORVALE_VERSION");
    EXPECT_EQ(KorvCore::korvaleVersionInt(), builtInVersion);
    // On Windows this removes the variable, elsewhere it stays set but empty; both must fall back
    // alike.
    qputenv("KORVALE_VERSION", "");
    EXPECT_EQ(KorvCore::korvaleVersionInt(), builtInVersion);
    EXPECT_EQ(capture.lines().size(), 0) << capture.dump().constData();
    EXPECT_EQ(KorvCore::versionString(builtInVersion), QStringLiteral("2.1.0"));
}

TEST_F(VersionOverride, ValidValuesAreUsed)
{
    struct Case
    {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"3.2.15", 3020015},
        {"0.0.0", 0},
        {"10.99.9999", 10999999},
        // The largest major whose version still fits an int.
        {"2147.48.3647", 2147483647},
    };
    for (const Case& c : cases) {
        TraceCapture capture;
        qputenv("KORVALE_VERSION", c.value);
        EXPECT_EQ(KorvCore::korvaleVersionInt(), c.expected) << c.value;
        EXPECT_EQ(capture.countAtLeast(Trace::Warning), 0) << c.value;
    }
}

TEST_F(VersionOverride, BadValuesAreTracedAndIgnored)
{
    struct Case
    {
        const char* value;
        const char* trace;
    };
    // The three refusals: not exactly three fields, a field that is no number, and numbers outside
    // their limits. A trailing dot makes an empty third field, so "3.1." is invalid rather than
    // badly formatted.
    const char* format = "should be in the format 'major.minor.build', got: ";
    const char* invalid = "Invalid KORVALE_VERSION format: ";
    const char* range = "KORVALE_VERSION out of range: ";
    // Without the range check, 3.100.1 would pack to 4000001, the same as 4.0.1.
    const Case cases[] = {
        {"3.2", format},
        {"3.2.1.0", format},
        {"3", format},
        {"3..1", invalid},
        {"3.x.1", invalid},
        {"3.1.", invalid},
        {"3.100.1", range},
        {"3.1.10000", range},
        {"-1.0.0", range},
        {"3.-1.0", range},
        // Packs beyond the int range: refused instead of wrapping to a bogus version.
        {"2147.48.3648", range},
        {"9999.0.0", range},
    };
    for (const Case& c : cases) {
        TraceCapture capture;
        qputenv("KORVALE_VERSION", c.value);
        EXPECT_EQ(KorvCore::korvaleVersionInt(), builtInVersion) << c.value;
        // With the next check this shows that one bad value brings one complaint, not one from
        // each test it fails.
        EXPECT_EQ(capture.countAtLeast(Trace::Warning), 1) << c.value << "\n" << capture.dump().constData();
        EXPECT_EQ(capture.count(Trace::Error, QByteArray(c.trace) + c.value), 1) << c.value;
    }
}

TEST_F(VersionOverride, EnvironmentIsReadAtEveryCall)
{
    qputenv("KORVALE_VERSION", "1.2.3");
    EXPECT_EQ(KorvCore::korvaleVersionInt(), 1020003);
    // A value cached at the first call would still give 1020003 below.
    qputenv("KORVALE_VERSION", "4.5.6");
    EXPECT_EQ(KorvCore::korvaleVersionInt(), 4050006);
}

TEST(Version, PackAndFormat)
{
    EXPECT_EQ(KorvCore::versionInt(3, 2, 15), 3020015);
    EXPECT_EQ(KorvCore::versionInt(2, 1, 0), builtInVersion);
    EXPECT_EQ(KorvCore::versionString(3020015), QStringLiteral("3.2.15"));
    EXPECT_EQ(KorvCore::versionString(10999999), QStringLiteral("10.99.9999"));
    EXPECT_EQ(KorvCore::versionString(3, 2, 15), QStringLiteral("3.2.15"));
    // The three-number form prints what it is given, unchecked.
    EXPECT_EQ(KorvCore::versionString(1, 123, -4), QStringLiteral("1.123.-4"));
    // Round trip through the integer for the whole usable range of each field.
    EXPECT_EQ(KorvCore::versionString(KorvCore::versionInt(2147, 48, 3647)), QStringLiteral("2147.48.3647"));
}

TEST(Version, PackingBeyondIntWrapsInsteadOfOverflowing)
{
    // Runs under UBSan: the packing must not be signed overflow.
    const int wrapped = KorvCore::versionInt(3000, 0, 0);
    // Wraps modulo 2^32: 3000000000 - 4294967296 = -1294967296.
    EXPECT_EQ(wrapped, static_cast<int>(3000000000u));
}

TEST(ExecutionEnvironment, InsideValgrindIsOffUntilSet)
{
    EXPECT_FALSE(KorvCore::ExecutionEnvironment::insideValgrind());
    KorvCore::ExecutionEnvironment::setInsideValgrind(true);
    EXPECT_TRUE(KorvCore::ExecutionEnvironment::insideValgrind());
    // Cleared again, so that a repeated run in the same process finds the flag off.
    KorvCore::ExecutionEnvironment::setInsideValgrind(false);
}
