/*
 * Checks how the launcher's command line is read and what follows from it: option values and
 * defaults, the choice of server URL, verbose tracing and the usage text. Most tests run a table
 * of argument lists through parse() and look at the resulting CommandLine. The verbose tests also
 * touch the process environment and the installed trace filters, which outlive a single test, so
 * they tidy up after themselves.
 */
#include <KorvaleLauncher/CommandLine.h>

#include <Basalt/SeverityFilter.h>
#include <Basalt/Trace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using KorvaleLauncher::CommandLine;

namespace {

// Puts a program name in front, so the cases list only their options and the first option does not
// land in the program name's place.
CommandLine parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("Strimbly"));
    return CommandLine::parse(arguments);
}

struct ParseCase
{
    const char* name;
    QStringList arguments;
    // Looks only at the fields its case is about; the remaining defaults are covered by the test
    // of absent options.
    std::function<void(const CommandLine&)> check;
};

} // namespace

TEST(CommandLine, AbsentOptionsHaveTheirDefaults)
{
    const CommandLine line = parse({});
    EXPECT_EQ(line.increaseGameCount, 0);
    EXPECT_EQ(line.increaseUptimeMinutes, 0.0f);
    // A factor of 1 leaves the speed as it is. An unreadable factor gives 0 instead, as a case in
    // the next test shows.
    EXPECT_EQ(line.prefaceSpeedUp, 1.0f);
    // A flag of its own, so that a caller can tell a given directory from the default without
    // looking at the path.
    EXPECT_FALSE(line.assetDirGiven);
    EXPECT_TRUE(line.notificationDir.isEmpty());
    EXPECT_TRUE(line.serverUrl.isEmpty());
    EXPECT_FALSE(line.help || line.verbose || line.network || line.withMenus || line.withoutSoundEffects);
}

TEST(CommandLine, ReadsEveryFormAndKeepsWhatWasParsedBeforeAFault)
{
    // Values may follow an equals sign or come as the next argument. A number that cannot be read
    // becomes 0 and not the option's default: "--preface-speed-up=fast" gives 0, while leaving the
    // option out gives 1. A fault later in the list leaves the options before it in force.
    const ParseCase cases[] = {
        {"value after =", {"--increase-game-count=7"}, [](auto& l) { EXPECT_EQ(l.increaseGameCount, 7); }},
        {"value as next argument", {"--increase-game-count", "7"}, [](auto& l) { EXPECT_EQ(l.increaseGameCount, 7); }},
        {"count not a number", {"--increase-game-count", "many"}, [](auto& l) { EXPECT_EQ(l.increaseGameCount, 0); }},
        {"minutes as float", {"--increase-uptime-minutes=2.5"},
            [](auto& l) { EXPECT_FLOAT_EQ(l.increaseUptimeMinutes, 2.5f); }},
        {"minutes not a number", {"--increase-uptime-minutes=x"},
            [](auto& l) { EXPECT_EQ(l.increaseUptimeMinutes, 0.0f); }},
        {"speed-up given", {"--preface-speed-up", "4"}, [](auto& l) { EXPECT_FLOAT_EQ(l.prefaceSpeedUp, 4.0f); }},
        {"speed-up not a number is 0", {"--preface-speed-up=fast"},
            [](auto& l) { EXPECT_EQ(l.prefaceSpeedUp, 0.0f); }},
        {"every switch", {"--edit-map", "--fabricate-maps", "--network", "--help", "--verbose", "--inside-valgrind",
                             "--list-audio-devices", "--save-audio-to-disk", "--without-sound-effects", "--with-menus"},
            [](auto& l) {
                // All ten switches are joined in one check, so a failure tells that one was not
                // read but not which.
                EXPECT_TRUE(l.editMap && l.fabricateMaps && l.network && l.help && l.verbose && l.insideValgrind
                    && l.listAudioDevices && l.saveAudioToDisk && l.withoutSoundEffects && l.withMenus);
            }},
        {"directories and names", {"--asset-dir=/a", "--ca-certificate-dir", "/c", "--emulate-device=phone",
                                      "--game-dir=/g", "--notification-dir=/n", "--try-score", "s.musicxml"},
            [](auto& l) {
                EXPECT_TRUE(l.assetDirGiven);
                EXPECT_EQ(l.assetDir, "/a");
                EXPECT_EQ(l.caCertificateDir, "/c");
                EXPECT_EQ(l.emulateDevice, "phone");
                EXPECT_EQ(l.gameDir, "/g");
                EXPECT_EQ(l.notificationDir, "/n");
                EXPECT_EQ(l.tryScore, "s.musicxml");
            }},
        {"unknown option stops nothing before it", {"--verbose", "--no-such-option", "--edit-map"},
            [](auto& l) { EXPECT_TRUE(l.verbose); }},
        {"missing last value", {"--with-menus", "--server-url"}, [](auto& l) {
             // The option that lacks its value stays empty, and the switch read before it is kept.
             EXPECT_TRUE(l.withMenus);
             EXPECT_TRUE(l.serverUrl.isEmpty());
         }},
        {"single dash long name is not known", {"-help"}, [](auto& l) { EXPECT_FALSE(l.help); }},
    };
    for (const ParseCase& c : cases) {
        // Adds the case's name to a failure message, since the check itself sits in a lambda
        // shared by no other case.
        SCOPED_TRACE(c.name);
        c.check(parse(c.arguments));
    }
}

TEST(CommandLine, ServerUrlRule)
{
    struct Case
    {
        QStringList arguments;
        bool development;
        const char* expected;
    } const cases[] = {
        {{}, true, ""},
        {{}, false, "ssl://default:6902"},
        {{"--server-url="}, false, "ssl://default:6902"},
        {{"--server-url=tcp://h:1"}, false, "tcp://h:1"},
        {{"--server-url=tcp://h:1"}, true, "tcp://h:1"},
        {{"--server-url=tcp://h:1", "--network"}, true, "ssl://default:6902"},
        {{"--network"}, true, "ssl://default:6902"},
    };
    for (const Case& c : cases) {
        // The same arguments occur for both kinds of run, so the trace must name the kind as well.
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (c.development ? " dev" : " installed"));
        EXPECT_EQ(parse(c.arguments).resolveServerUrl("ssl://default:6902", c.development), c.expected);
    }
}

TEST(CommandLine, VerboseComesFromTheSwitchOrANonEmptyEnvironment)
{
    // Cleared first, because the shell that runs the tests may have set it.
    qunsetenv("KORVALE_VERBOSE");
    EXPECT_FALSE(parse({}).wantsVerbose());
    EXPECT_TRUE(parse({"--verbose"}).wantsVerbose());
    // Set but empty counts as not set.
    qputenv("KORVALE_VERBOSE", "");
    EXPECT_FALSE(parse({}).wantsVerbose());
    qputenv("KORVALE_VERBOSE", "1");
    EXPECT_TRUE(parse({}).wantsVerbose());
    // The environment belongs to the whole process; a value left here would make later tests
    // verbose.
    qunsetenv("KORVALE_VERBOSE");
}

TEST(CommandLine, VerboseLowersTheInstalledSeverityFilterInsteadOfAddingOne)
{
    const auto before = Basalt::Trace::filters();
    // The cast gives null for filters of other kinds, so only severity filters are counted.
    auto countSeverity = [] {
        int count = 0;
        for (const auto& [key, filter] : Basalt::Trace::filters())
            count += std::dynamic_pointer_cast<Basalt::SeverityFilter>(filter) ? 1 : 0;
        return count;
    };
    auto installed = std::make_shared<Basalt::SeverityFilter>(Basalt::Trace::Warning);
    // Another part of the process may have installed a severity filter already. Adding one only
    // when there is none makes the count 1 either way, which the assertion below relies on.
    if (countSeverity() == 0)
        Basalt::Trace::addFilter(installed, -1.0f);
    ASSERT_EQ(countSeverity(), 1);
    KorvaleLauncher::enableVerboseTracing();
    // The second call shows that repeating it adds no filter either.
    KorvaleLauncher::enableVerboseTracing();
    EXPECT_EQ(countSeverity(), 1);
    // The count alone would also hold if nothing had happened, so the level is checked too.
    for (const auto& [key, filter] : Basalt::Trace::filters()) {
        if (auto severity = std::dynamic_pointer_cast<Basalt::SeverityFilter>(filter)) {
            EXPECT_EQ(severity->minimumLevel(), Basalt::Trace::Debug);
        }
    }
    // Filters are shared by the process, so the one added here must not outlive the test.
    Basalt::Trace::removeFilter(installed);
}

TEST(CommandLine, UsageTextIsExact)
{
    // Compared character by character, spacing and spelling included, so any change to the usage
    // text needs the same change here. Descriptions start after 27 characters in the first group
    // and after 39 in the second, which has the longer options. The Valgrind entry is split over
    // two literals but forms one line.
    const QString expected = QStringLiteral(
        "Usage:\n"
        "\n"
        "./Strimbly <options>\n"
        "\n"
        "Available options:\n"
        "\n"
        "  --asset-dir <dirname>    Set the directory where assets are located\n"
        "  --edit-map               Sets the map to be editable all the time\n"
        "  --fabricate-maps         Fabricate maps for the default instruments\n"
        "  --game-dir <dirname>     Set the directory where games are located\n"
        "  --inside-valgrind        Tell the app that it is running inside Valgrind, so various timeouts can be "
        "increased\n"
        "  --list-audio-devices     List available audio devices\n"
        "  --network                Use the default server URL\n"
        "  --save-audio-to-disk     Turns on audio file saving\n"
        "  --server-url <url>       Sets the URL of the API server, for example \"tcp://127.0.0.1:6001\"\n"
        "  --verbose                Dump verbose debug info to terminal\n"
        "  --ca-certificate-dir <dirname>       Set the directory where extra CA certificates are loacted\n"
        "  --emulate-device <device>            Emulates the geometry of a given device\n"
        "  --increase-game-count <n>            Increases the game count, for test purposes\n"
        "  --increase-uptime-minutes <minutes>  Increases the uptime, for test purposes\n"
        "  --notification-dir <dirname>         Directory where notifications are saved\n"
        "  --preface-speed-up <factor>          Make the preface process run faster, for quicker testing\n"
        "  --try-score <scorefile>              Test drive a score\n"
        "\n");
    // The program name passed in appears unchanged in the line above the options.
    EXPECT_EQ(CommandLine::usageText(QStringLiteral("./Strimbly")), expected);
}
