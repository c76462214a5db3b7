/*
 * Tests the creation of note generators by type and the one that walks at random through a fixed
 * list of notes. The list is filled by addAllowedNote or by configure, which takes it from an
 * instrument's open strings or from a score; nextNote then moves at most max-jump places from the
 * last note. Errors are checked by return value and by trace, so each TraceCapture has to exist
 * before the call it watches. The walk is checked by bounds and frequencies, as its draws are
 * random.
 */
#include <Scorebase/NoteGenerator.h>
#include <Scorebase/NoteGeneratorFixedNotes.h>

#include <Voicebook/InstrumentId.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace Scorebase;
using Basalt::Trace;
using KorvTest::TraceCapture;
using Voicebook::InstrumentId;

namespace {

// Text that is not valid JSON gives an empty object, so a typo in a test's settings would act like
// {}.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

const InstrumentId kViolin("violin");

// A note that is not in the list gives the list's size, which is why the tests assert that the
// index is below it.
int indexOf(const std::vector<int>& notes, int note)
{
    return int(std::find(notes.begin(), notes.end(), note) - notes.begin());
}

} // namespace

TEST(NoteGenerator, CreatesTheFixedNotesByItsType)
{
    EXPECT_NE(std::dynamic_pointer_cast<NoteGeneratorFixedNotes>(NoteGenerator::create(NoteGeneratorId("fixed-notes"))),
        nullptr);
    TraceCapture traces;
    // An unknown type gives a null pointer and an error trace, so callers have to check the
    // result.
    EXPECT_EQ(NoteGenerator::create(NoteGeneratorId("scales")), nullptr);
    EXPECT_TRUE(traces.contains(Trace::Error, "NoteGenerator::create # type \"scales\" is not known"));
}

TEST(NoteGeneratorFixedNotes, OpenStringsAreTheFourLowestStringsAFifthApart)
{
    struct Case
    {
        const char* instrument;
        std::vector<int> notes;
    };
    // Each list is the lowest string plus 0, 7, 14 and 21 semitones: for the violin 55, 62, 69 and
    // 76.
    const Case cases[] = {
        {"violin", {55, 62, 69, 76}}, {"viola", {48, 55, 62, 69}}, {"cello", {36, 43, 50, 57}},
        {"kazoo", {21, 28, 35, 42}}, // unknown: the piano's lowest key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrument);
        NoteGeneratorFixedNotes generator;
        // This note must be gone after configure, which shows that the list is replaced and not
        // extended.
        generator.addAllowedNote(90);
        ASSERT_TRUE(generator.configure("", json(R"({"subtype": "open-strings"})"), InstrumentId(c.instrument), 12));
        EXPECT_EQ(generator.allowedNotes(), c.notes) << "the list replaced, transpose not applied";
    }
}

// The first part of the score holds E4 D4 E4 C4.
TEST(NoteGeneratorFixedNotes, TakesTheNotesOfTheFirstPartInTheOrderTheyFirstAppear)
{
    NoteGeneratorFixedNotes generator;
    ASSERT_TRUE(generator.configure(KORV_TEST_DATA_DIR,
        json(R"({"subtype": "from-score", "score-file": "four-quarters.xml", "max-jump": 1})"), kViolin, 12));
    // E4 D4 E4 C4 are keys 64 62 64 60; the transpose of 12 makes them 76 74 76 72, and the second
    // 76 is dropped. Here the transpose counts, unlike for open strings.
    EXPECT_EQ(generator.allowedNotes(), std::vector<int>({76, 74, 72}));
    for (int draw = 0; draw < 20; ++draw) {
        const int note = generator.nextNote();
        ASSERT_TRUE(note == 72 || note == 74 || note == 76) << note;
    }
}

TEST(NoteGeneratorFixedNotes, RefusesAScoreItCannotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile broken(dir.filePath("broken.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The elements are never closed, so this is not well-formed XML. The other file, missing.xml,
    // is never created; both must fail in the same way.
    broken.write("<score-partwise><part-list>");
    broken.close();
    for (const char* file : {"missing.xml", "broken.xml"}) {
        SCOPED_TRACE(file);
        NoteGeneratorFixedNotes generator;
        // A failed configure must not leave this earlier note behind: the list is expected to be
        // empty afterwards.
        generator.addAllowedNote(60);
        const QByteArray settings = R"({"subtype": "from-score", "score-file": ")" + QByteArray(file) + "\"}";
        TraceCapture traces;
        EXPECT_FALSE(generator.configure(dir.path(), QJsonDocument::fromJson(settings).object(), kViolin, 0));
        EXPECT_TRUE(traces.contains(
            Trace::Error, "NoteGeneratorFixedNotes::createFromScore # Could not parse " + dir.filePath(file).toUtf8()))
            << traces.dump().constData();
        EXPECT_TRUE(generator.allowedNotes().empty());
    }
}

TEST(NoteGeneratorFixedNotes, RefusesBadSettings)
{
    struct Case
    {
        const char* settings;
        const char* trace; // nullptr: refused without a trace
        // Whether the list was already filled when the settings were refused. A bad max-jump is
        // refused only after the subtype has set the notes, so the four open strings remain
        // although configure returns false.
        bool notesSet;
    };
    const Case cases[] = {
        {R"({})", nullptr, false},
        {R"({"subtype": ""})", nullptr, false},
        {R"({"subtype": "scale"})", "NoteGeneratorFixedNotes::configure # subtype missing", false},
        {R"({"subtype": "Open-Strings"})", "NoteGeneratorFixedNotes::configure # subtype missing", false},
        {R"({"subtype": "open-strings", "max-jump": 0})", "NoteGeneratorFixedNotes::configure # invalid max-jump",
            true},
        {R"({"subtype": "open-strings", "max-jump": -3})", "NoteGeneratorFixedNotes::configure # invalid max-jump",
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        NoteGeneratorFixedNotes generator;
        TraceCapture traces;
        EXPECT_FALSE(generator.configure("", json(c.settings), kViolin, 0));
        if (c.trace)
            EXPECT_EQ(traces.count(Trace::Error, c.trace), 1) << traces.dump().constData();
        else
            EXPECT_EQ(traces.countAtLeast(Trace::Warning), 0) << traces.dump().constData();
        EXPECT_EQ(generator.allowedNotes().size(), c.notesSet ? 4u : 0u);
    }
}

TEST(NoteGeneratorFixedNotes, StartsFromTheGivenNote)
{
    struct Case
    {
        int startFromNote;
        int firstNote;
        bool traced;
    };
    // The setting is an index from 0 into 55, 62, 69, 76, so 2 starts at 69. An index past the
    // end, such as 10, falls back to the last note and leaves an error trace.
    const Case cases[] = {{0, 55, false}, {2, 69, false}, {3, 76, false}, {10, 76, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startFromNote);
        NoteGeneratorFixedNotes generator;
        const QByteArray settings
            = R"({"subtype": "open-strings", "start-from-note": )" + QByteArray::number(c.startFromNote) + "}";
        ASSERT_TRUE(generator.configure("", QJsonDocument::fromJson(settings).object(), kViolin, 0));
        // Capturing starts after configure, so the error for index 10 must come from the first
        // draw.
        TraceCapture traces;
        EXPECT_EQ(generator.nextNote(), c.firstNote);
        EXPECT_EQ(traces.contains(
                      Trace::Error, "NoteGeneratorFixedNotes::nextNote # start-from-note 10 out of range (4 notes)"),
            c.traced);
    }
}

// The walk moves at most the maximum jump through the list, stays inside it, and rounds its draws:
// with a jump of 1 an inner note stays with probability 1/2 and moves either way with 1/4.
TEST(NoteGeneratorFixedNotes, WalksWithinTheMaximumJump)
{
    NoteGeneratorFixedNotes generator;
    for (int note : {60, 62, 64, 65, 67, 69, 71})
        generator.addAllowedNote(note);
    generator.setMaxJump(1);
    std::map<int, int> steps;
    std::map<int, int> visits;
    // The first draw only fixes where the walk starts; steps are counted from the next one on.
    int previous = indexOf(generator.allowedNotes(), generator.nextNote());
    constexpr int drawCount = 8000;
    for (int draw = 0; draw < drawCount; ++draw) {
        const int index = indexOf(generator.allowedNotes(), generator.nextNote());
        ASSERT_LT(index, 7);
        ASSERT_LE(std::abs(index - previous), 1);
        // At either end of the list some steps would leave it, which shifts the shares, so only
        // steps from index 1 to 5 are counted.
        if (previous > 0 && previous < 6)
            ++steps[index - previous];
        ++visits[index];
        previous = index;
    }
    // All seven notes must be reached, both ends included.
    EXPECT_EQ(visits.size(), 7u);
    const double inner = steps[-1] + steps[0] + steps[1];
    // The tolerance is wide on purpose of chance: even with only 2000 inner steps the standard
    // error of a share of 1/2 is about 0.011, far below 0.05.
    EXPECT_NEAR(steps[0] / inner, 0.5, 0.05);
    EXPECT_NEAR(steps[-1] / inner, 0.25, 0.05);
    EXPECT_NEAR(steps[1] / inner, 0.25, 0.05);
}

// A jump far beyond the list would make nearly every draw miss it; it is lowered to the list.
TEST(NoteGeneratorFixedNotes, AHugeMaximumJumpIsLoweredToTheList)
{
    NoteGeneratorFixedNotes generator;
    TraceCapture traces;
    ASSERT_TRUE(generator.configure("", json(R"({"subtype": "open-strings", "max-jump": 2000000000})"), kViolin, 0));
    // Four notes have the indices 0 to 3, so no step longer than 3 can stay inside. Too large a
    // jump is lowered with a warning and configure succeeds, whereas zero or a negative one is
    // refused.
    EXPECT_TRUE(traces.contains(
        Trace::Warning, "NoteGeneratorFixedNotes::configure # max-jump 2000000000 lowered to 3 for 4 notes"));
    for (int draw = 0; draw < 1000; ++draw)
        ASSERT_LT(indexOf(generator.allowedNotes(), generator.nextNote()), 4);

    // Set without a check, it is limited when the notes are drawn.
    generator.setMaxJump(2000000000);
    for (int draw = 0; draw < 1000; ++draw)
        ASSERT_LT(indexOf(generator.allowedNotes(), generator.nextNote()), 4);
}

TEST(NoteGeneratorFixedNotes, ASingleNoteIsGivenEveryTimeAndNoNotesGiveMinusOne)
{
    NoteGeneratorFixedNotes generator;
    TraceCapture traces;
    // With an empty list there is nothing to draw: the result is -1, which callers must not take
    // for a key.
    EXPECT_EQ(generator.nextNote(), -1);
    EXPECT_TRUE(traces.contains(Trace::Error, "NoteGeneratorFixedNotes::nextNote # No allowed notes"));
    generator.addAllowedNote(64);
    // Adding a note again leaves the list unchanged, so it has one entry and even a jump of 5 has
    // nowhere to go.
    generator.addAllowedNote(64);
    generator.setMaxJump(5);
    EXPECT_EQ(generator.allowedNotes(), std::vector<int>({64}));
    for (int draw = 0; draw < 20; ++draw)
        ASSERT_EQ(generator.nextNote(), 64);
}

TEST(NoteGeneratorFixedNotes, ACopyGoesOnWithTheSameWalk)
{
    NoteGeneratorFixedNotes generator;
    ASSERT_TRUE(generator.configure("", json(R"({"subtype": "open-strings", "max-jump": 3})"), kViolin, 0));
    // Moves the walk on before copying, so a copy that began afresh would be likely to show.
    for (int draw = 0; draw < 5; ++draw)
        generator.nextNote();
    NoteGeneratorFixedNotes copy(generator);
    std::vector<int> original, copied;
    // Drawing in turn also shows that the two do not share their state: a shared one would split a
    // single walk between them.
    for (int draw = 0; draw < 50; ++draw) {
        original.push_back(generator.nextNote());
        copied.push_back(copy.nextNote());
    }
    EXPECT_EQ(copied, original);
}
