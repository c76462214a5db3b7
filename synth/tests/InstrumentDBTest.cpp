/*
 * Checks the shared store of sound definitions: how long it lives, what it hands out for an id,
 * and what it takes in from a directory. InstrumentDB::instance() returns the living database, or
 * makes an empty one when nobody holds it. A test therefore keeps its pointer to the end, and can
 * expect an empty start because the test before it let go of its own. Definitions go in by id and
 * come out singly, matched by expression, or together as the sounds of a new instrument. Captured
 * traces are checked along with the return values.
 */
#include "SynthesizerTestSupport.h"

#include <Toneforge/Instrument.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

using namespace Toneforge;
using Basalt::Trace;
using SynthTest::makeDefinition;
using Voicebook::Technique;

namespace {

const InstrumentDefinitionId kViolin("test.violin");

// The other fields keep their defaults. The guitar check at the end relies on that when it
// compares whole expressions.
Expression expressionWith(Technique technique)
{
    Expression expression;
    expression.technique = technique;
    return expression;
}

} // namespace

TEST(InstrumentDB, LivesWhileSomebodyHoldsIt)
{
    std::shared_ptr<InstrumentDB> first = InstrumentDB::instance();
    std::shared_ptr<InstrumentDB> second = InstrumentDB::instance();
    EXPECT_EQ(first, second);
    first->addSoundDefinition(makeDefinition("test.violin"));
    // Weak pointers, so that watching the database and the definition does not keep either alive.
    const std::weak_ptr<InstrumentDB> watch = first;
    // The shared pointer returned here dies with the statement. That the weak one is still valid
    // on the next line shows that the database itself owns the definition.
    const std::weak_ptr<SoundDefinition> definition = first->soundDefinition(kViolin, expressionWith(Technique::arco));
    ASSERT_FALSE(definition.expired());

    first.reset();
    // A count of 1 shows that this call joined the database held by second. A new one would have
    // had no instruments.
    EXPECT_EQ(InstrumentDB::instance()->instrumentCount(), 1u) << "still held";
    second.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(definition.expired()) << "its definitions go with it";
    // With the last holder gone this call makes a fresh database, which lives only until the end
    // of the statement.
    EXPECT_EQ(InstrumentDB::instance()->instrumentCount(), 0u);
}

TEST(InstrumentDB, ConcurrentFirstCallsMakeOneDatabase)
{
    constexpr int threadCount = 8;
    // Sized before the threads start, so each thread writes its own element without a lock and
    // nothing is reallocated.
    std::vector<std::shared_ptr<InstrumentDB>> results(threadCount);
    // A starting gate: each thread counts itself down and spins until the count is 0, so that the
    // eight calls fall as close together as possible.
    std::atomic<int> waiting{threadCount};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is captured by value because the loop changes it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) { }
            results[size_t(i)] = InstrumentDB::instance();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The vector still holds all the pointers here, so equal addresses mean one object and not
    // memory that was freed and used again.
    for (const auto& result : results)
        EXPECT_EQ(result, results.front());
}

TEST(InstrumentDB, DefinitionsOfOneIdBecomeTheSoundsOfEachNewInstrument)
{
    const auto database = InstrumentDB::instance();
    const auto arco = makeDefinition("test.violin", Technique::arco);
    const auto pizz = makeDefinition("test.violin", Technique::pizz);
    database->addSoundDefinition(arco);
    database->addSoundDefinition(pizz);
    EXPECT_TRUE(database->hasInstrument(kViolin));
    EXPECT_EQ(database->instrumentCount(), 1u);

    const std::shared_ptr<Instrument> instrument = database->instrument(kViolin);
    ASSERT_TRUE(instrument);
    ASSERT_EQ(instrument->soundCount(), 2u);
    // Sounds follow the order in which the definitions were added. The pointers are compared, so
    // the sound must use the very object that was filed and not a copy.
    EXPECT_EQ(instrument->sound(0)->definition(), arco);
    EXPECT_EQ(instrument->sound(1)->definition(), pizz);
    EXPECT_EQ(instrument->sound(0)->voiceCount(), 64);
    // Both instruments are alive while their sounds are compared, so different addresses do mean
    // different sounds.
    EXPECT_NE(database->instrument(kViolin)->sound(0), instrument->sound(0)) << "new sounds every call";

    const auto only = makeDefinition("test.violin", Technique::ricochet);
    // addSoundDefinition appends to an id, while setSoundDefinition replaces what the id had: two
    // sounds become one, and the number of instruments stays 1.
    database->setSoundDefinition(only);
    ASSERT_EQ(database->instrument(kViolin)->soundCount(), 1u);
    EXPECT_EQ(database->instrument(kViolin)->sound(0)->definition(), only);
    EXPECT_EQ(database->instrumentCount(), 1u);
}

TEST(InstrumentDB, LookupsOfDefinitions)
{
    const auto database = InstrumentDB::instance();
    const auto arco = makeDefinition("test.violin", Technique::arco);
    // The second definition differs from the first only in its string, so a lookup that left out
    // the string could not tell them apart.
    Expression onString = expressionWith(Technique::arco);
    onString.string = Expression::String(2);
    const auto arcoOnString = makeDefinition("test.violin", Technique::arco);
    arcoOnString->setExpression(onString);
    database->addSoundDefinition(arco);
    database->addSoundDefinition(arcoOnString);

    Expression slurred = expressionWith(Technique::arco);
    slurred.slur = Expression::SlurAbove;
    slurred.tremoloLineCount = 3;
    slurred.tremoloType = Expression::TremoloSingle;
    Expression otherString = onString;
    otherString.string = Expression::String(3);
    struct Case
    {
        const char* name;
        InstrumentDefinitionId id;
        Expression expression;
        std::shared_ptr<SoundDefinition> expected;
        // Null where the lookup must succeed without an error. Otherwise the text of the one error
        // it must trace.
        const char* error;
    };
    const Case cases[] = {
        {"slur and tremolo do not matter", kViolin, slurred, arco, nullptr},
        {"the string does", kViolin, onString, arcoOnString, nullptr},
        {"no definition on that string", kViolin, otherString, nullptr,
            "InstrumentDB::instrumentDefinition # Null definition for test.violin"},
        {"unknown id", InstrumentDefinitionId("test.cello"), slurred, nullptr,
            "InstrumentDB::instrumentDefinition # No definition for test.cello"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that an error from one row is not counted in the next.
        KorvTest::TraceCapture traces;
        EXPECT_EQ(database->soundDefinition(c.id, c.expression), c.expected) << c.name;
        EXPECT_EQ(traces.countAtLeast(Trace::Error), c.error ? 1 : 0) << c.name;
        if (c.error) {
            EXPECT_TRUE(traces.contains(Trace::Error, c.error)) << c.name;
        }
    }

    // Asking for an instrument that is not there is an ordinary question: the answer is null or
    // false, with no trace at all, unlike soundDefinition above.
    KorvTest::TraceCapture traces;
    EXPECT_FALSE(database->instrument(InstrumentDefinitionId("test.cello")));
    EXPECT_FALSE(database->hasInstrument(InstrumentDefinitionId("test.cello")));
    EXPECT_EQ(traces.lines().size(), 0u) << traces.dump().constData();
}

TEST(InstrumentDB, ADefinitionWithoutTechniqueIsFiledWithAWarning)
{
    const auto database = InstrumentDB::instance();
    KorvTest::TraceCapture traces;
    database->addSoundDefinition(makeDefinition("test.plain", Technique::none));
    EXPECT_TRUE(traces.contains(
        Trace::Warning, "InstrumentDB::addSoundDefinition # Definition for test.plain lacks technique"));
    EXPECT_TRUE(database->hasInstrument(InstrumentDefinitionId("test.plain")));

    // Each of the two calls reports the null once, hence two errors, and files nothing: the count
    // stays at the one instrument added above.
    database->addSoundDefinition(nullptr);
    database->setSoundDefinition(nullptr);
    EXPECT_EQ(traces.count(Trace::Error, "Null definition"), 2);
    EXPECT_EQ(database->instrumentCount(), 1u);
}

// Gives each test a temporary directory of its own, deleted with the fixture, and holds the
// database for the whole test so that loaded definitions are still there when they are checked.
class InstrumentDBLoading : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // Returns void because ASSERT_TRUE needs that. A failed write leaves this helper, not the test
    // that called it.
    void write(const char* name, const std::shared_ptr<SoundDefinition>& definition) const
    {
        ASSERT_TRUE(definition->writeFile(path(name)));
    }

    QTemporaryDir m_dir;
    std::shared_ptr<InstrumentDB> m_database = InstrumentDB::instance();
};

TEST_F(InstrumentDBLoading, ADirectoryWithoutInstrumentFilesAddsNothing)
{
    // The directory is not empty: it has a file of another kind, which must be passed over without
    // being counted.
    QFile other(path("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    KorvTest::TraceCapture traces;
    EXPECT_EQ(m_database->loadInstrumentsFromDirectory(m_dir.path()), 0);
    EXPECT_TRUE(traces.contains(Trace::Warning,
        qPrintable("InstrumentDB::loadInstrumentsFromDirectory # No instrument files in \"" + m_dir.path() + "\"")));
    EXPECT_EQ(m_database->instrumentCount(), 0u);
}

TEST_F(InstrumentDBLoading, GoodFilesAreFiledAndBadOnesSkipped)
{
    // Name order ignores case: a, B, c, d, e, f.
    write("a.lmb", makeDefinition("test.violin", Technique::arco));
    // Same id and technique as a.lmb, but with a partial at multiple 3 to tell them apart. In
    // plain byte order "B" comes before "a" and this file would win.
    write("B.lmb", makeDefinition("test.violin", Technique::arco, {{3.0f, 1.0f}}));
    // The same id with another technique is no duplicate. It becomes the second sound of the
    // violin.
    write("c.lmb", makeDefinition("test.violin", Technique::pizz));
    {
        // The inner block destroys the QFile, which flushes and closes it before the directory is
        // read.
        QFile broken(path("d.lmb"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an instrument");
    }
    write("e.lmb", makeDefinition("", Technique::arco));
    auto plain = makeDefinition("test.guitar", Technique::none);
    // The technique stays unset while three other fields are filled, so the loader has both
    // something to supply and something to clear.
    Expression given;
    given.string = Expression::String(2);
    given.articulation = 0xE4A0;
    given.harmonic = 1;
    plain->setExpression(given);
    write("f.lmb", plain);

    KorvTest::TraceCapture traces;
    // Three of the six files count: a, c and f. B repeats an id and technique, d cannot be read
    // and e has no id.
    EXPECT_EQ(m_database->loadInstrumentsFromDirectory(m_dir.path()), 3);
    const QByteArray dir = m_dir.path().toUtf8();
    EXPECT_TRUE(traces.contains(Trace::Warning, dir + "/B.lmb has same id as previously loaded instrument"));
    EXPECT_TRUE(traces.contains(Trace::Warning, dir + "/d.lmb Could not be loaded"));
    EXPECT_TRUE(traces.contains(Trace::Warning, dir + "/e.lmb lacks id"));
    EXPECT_TRUE(traces.contains(Trace::Debug, dir + "/f.lmb Setting technique to Plucked"));

    const std::shared_ptr<Instrument> violin = m_database->instrument(kViolin);
    ASSERT_TRUE(violin);
    ASSERT_EQ(violin->soundCount(), 2u);
    EXPECT_EQ(violin->sound(0)->definition()->expression().technique, Technique::arco);
    EXPECT_EQ(violin->sound(1)->definition()->expression().technique, Technique::pizz);
    // The first file won: its layer has the fundamental, the skipped one a third partial.
    const auto firstLayer
        = std::dynamic_pointer_cast<TestLayers::PartialsLayer::Definition>(violin->sound(0)->definition()->layer(0));
    ASSERT_TRUE(firstLayer);
    EXPECT_EQ(firstLayer->partials.front().multiple, 1.0f);

    const auto guitar = m_database->instrument(InstrumentDefinitionId("test.guitar"));
    ASSERT_TRUE(guitar);
    // The string, articulation and harmonic written to f.lmb are gone after loading, and the
    // missing technique has become plucked.
    EXPECT_EQ(guitar->sound(0)->definition()->expression(), expressionWith(Technique::plucked))
        << "every other field is zero";
}
