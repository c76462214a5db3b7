/*
 * Checks the text report made from a finished game: how note numbers become names, and how the
 * recorded game states turn into one line per note and a closing line of totals.
 */
#include <KorvaleLauncher/ScoreReport.h>

#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>

#include <gtest/gtest.h>

using KorvaleLauncher::ScoreReport;

// The octave is the number divided by 12, less one: 60 gives C4, 59 falls back to B3 and 11
// reaches octave -1. Black keys are named as sharps.
TEST(ScoreReport, NamesNotesWithTheirOctave)
{
    EXPECT_EQ(ScoreReport::noteName(60), "C4");
    EXPECT_EQ(ScoreReport::noteName(69), "A4");
    EXPECT_EQ(ScoreReport::noteName(70), "A#4");
    EXPECT_EQ(ScoreReport::noteName(59), "B3");
    EXPECT_EQ(ScoreReport::noteName(11), "B-1");
}

// Points are matched to a note by index: note 0 has a points state, note 1 has none and shows
// 0.00. Note 1 counts as hit and, with pitch 0.10, as off pitch too.
TEST(ScoreReport, ALinePerNoteAndTheTotals)
{
    Playfield::GameplayContext context;
    auto& container = *context.gameplayContainer();
    container.pushBack(std::make_shared<Playfield::GameStatePlayerNote>(1.0, 0, 0.9f, 0.95f, 0.01f, 0.0f));
    container.pushBack(std::make_shared<Playfield::GameStatePoints>(1.1, 0, 1.5f, 1.5f));
    container.pushBack(std::make_shared<Playfield::GameStatePlayerNote>(2.0, 1, 0.8f, 0.1f, 0.02f, 0.9f));
    container.pushBack(std::make_shared<Playfield::GameStateMissedNote>(3.0, 2));

    ScoreReport::Totals totals;
    const QStringList lines = ScoreReport::format(context, &totals).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("note   0")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("timing 0.90 pitch 0.95 points 1.50")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("timing 0.80 pitch 0.10 points 0.00")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("missed")) << lines[2].toStdString();
    // The 1.5 points of note 0 appear here without their fraction.
    EXPECT_EQ(lines[3], "notes 3, hit 2, missed 1, off pitch 1, points 1");
    EXPECT_EQ(totals.hit, 2);
    EXPECT_EQ(totals.offPitch, 1);
}
