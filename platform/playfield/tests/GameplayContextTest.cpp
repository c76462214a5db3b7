/*
 * Checks the settings and the song that a game runs with, above all that copying a context
 * separates the copy from its original. The copy shares the exercise node but gets its own song,
 * options and user context, and an empty result container. The remaining tests cover the option
 * setters, which refuse bad speeds and toggle accompaniment bits, and the total time, which
 * follows from the song's length and the speed.
 */
#include <Playfield/GameOptions.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Userwell/MelodyExerciseNode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Playfield;

namespace {

std::shared_ptr<Scorebase::Song> bundledSong()
{
    Scorebase::MusicXMLParser parser;
    // A failed parse is noted with EXPECT because the ASSERT macros return without a value and
    // cannot be used in a function that returns one. Each call parses the file again, so two tests
    // do not share a song.
    EXPECT_TRUE(parser.parseFile(QStringLiteral(KORV_SHARED_DATA_DIR "/../assets/scores/violin-melody.musicxml"),
        Scorebase::MusicXMLParser::Params()));
    return parser.asSong();
}

} // namespace

TEST(GameplayContext, ACopyChangedEverywhereLeavesTheOriginalAlone)
{
    auto original = std::make_shared<GameplayContext>();
    auto song = bundledSong();
    ASSERT_TRUE(song);
    original->setSong(song, true);
    auto node
        = std::make_shared<Userwell::MelodyExerciseNode>(nullptr, KorvFileSync::FileId("bundled:a.musicxml"), "A");
    original->setNodes({node});
    original->setAudioSourceId("in-collect");
    original->setExerciseTitle("A");
    original->options().setAccompaniment(GameOptions::AccompanimentPiano);
    UserContext user;
    user.setPlayerPositionDisplay(2);
    original->setUserContext(user);
    original->gameplayContainer()->setPoints(12);

    // These values are taken before the copy is made and are the yardstick for the checks at the
    // end.
    const auto melody = original->sequence();
    const size_t notes = melody->noteCount();
    // Held by value: a pointer would follow any change to the original's timing and the comparison
    // would then always succeed.
    const Scorebase::SongTimeStructure timing = *original->timing();
    ASSERT_GT(notes, 0u);

    auto copy = original->copy();
    // What the copy shares, and what it has of its own.
    EXPECT_EQ(copy->node(0), node);
    EXPECT_EQ(copy->audioSourceId(), QByteArray("in-collect"));
    EXPECT_EQ(copy->options(), original->options());
    EXPECT_EQ(copy->userContext().playerPositionDisplay(), 2);
    EXPECT_NE(copy->song(), original->song());
    EXPECT_NE(copy->sequence(), original->sequence());
    // The copy's sequence must be a track of its own song; one still pointing into the original's
    // song would let the edits below reach it.
    EXPECT_EQ(copy->sequence(), copy->song()->track(0));
    EXPECT_EQ(copy->sequence()->noteCount(), notes);
    EXPECT_TRUE(*copy->timing() == timing);
    EXPECT_NE(copy->gameplayContainer(), original->gameplayContainer());
    // Results are not copied: the original has 12 points, the copy starts at 0.
    EXPECT_EQ(copy->gameplayContainer()->points(), 0);

    // Change the copy everywhere.
    copy->options().setHearken(1);
    copy->options().setAccompaniment(0);
    ASSERT_TRUE(copy->options().setSpeedFactor(0.5f));
    copy->options().setPointMultiplierOverride(1.0f);
    UserContext other;
    other.setPlayerPositionDisplay(3);
    copy->setUserContext(other);
    copy->setAudioSourceId("file:x");
    copy->setExerciseTitle("B");
    copy->song()->removeTempoChanges();
    copy->timing()->create44TimeSignature(1);
    // The notes are cleared before the tracks are removed, so this edit happens while the copy's
    // song still has its track.
    copy->sequence()->clear();
    copy->song()->clearTracks();
    copy->gameplayContainer()->setPoints(99);
    copy->gameplayContainer()->pushBack(std::make_shared<GameStatePoints>(0.0, 0, 1.0f, 1.0f));
    copy->setDsp(nullptr);
    copy->setNodes({});

    EXPECT_EQ(original->options().hearkenType(), 0);
    EXPECT_EQ(original->options().accompaniment(), int(GameOptions::AccompanimentPiano));
    // Speed and multiplier were not set on the original, so it must still show the defaults 1 and
    // 0 rather than the copy's 0.5 and 1.
    EXPECT_EQ(original->options().speedFactor(), 1.0f);
    EXPECT_EQ(original->options().pointMultiplierOverride(), 0.0f);
    EXPECT_EQ(original->userContext().playerPositionDisplay(), 2);
    EXPECT_EQ(original->audioSourceId(), QByteArray("in-collect"));
    EXPECT_EQ(original->exerciseTitle(), QString("A"));
    // The same track object as before with the same number of notes, so it was neither replaced
    // nor emptied.
    EXPECT_EQ(original->sequence(), melody);
    EXPECT_EQ(original->song()->trackCount(), song->trackCount());
    EXPECT_EQ(melody->noteCount(), notes);
    EXPECT_TRUE(*original->timing() == timing);
    EXPECT_EQ(original->gameplayContainer()->points(), 12);
    EXPECT_TRUE(original->gameplayContainer()->changes().empty());
    EXPECT_EQ(original->node(0), node);
}

TEST(GameplayContext, ACopyWithoutASongHasNoneEither)
{
    GameplayContext context;
    const auto copy = context.copy();
    EXPECT_FALSE(copy->song());
    EXPECT_FALSE(copy->sequence());
    EXPECT_FALSE(copy->timing());
    // Without a song there is no timing to ask, and the length is 0. A node index past the end
    // gives null in the same way.
    EXPECT_EQ(copy->totalSeconds(), 0.0);
    EXPECT_FALSE(copy->node(0));
}

TEST(GameOptions, RefusesASpeedFactorThatIsNotAFiniteNumberAboveZero)
{
    struct Case
    {
        float factor;
        bool accepted;
    };
    // The smallest positive float is still accepted, so the limit is zero itself and not some
    // practical minimum. NaN and infinity are refused, as they would spoil every time calculated
    // from the factor.
    const Case cases[]
        = {{0.5f, true}, {2.0f, true}, {0.0f, false}, {-1.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
            {std::numeric_limits<float>::infinity(), false}, {std::numeric_limits<float>::denorm_min(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        GameOptions options;
        // A known value is set first, so a refused factor can be seen to leave the earlier one,
        // 0.75, in place.
        ASSERT_TRUE(options.setSpeedFactor(0.75f));
        EXPECT_EQ(options.setSpeedFactor(c.factor), c.accepted);
        EXPECT_EQ(options.speedFactor(), c.accepted ? c.factor : 0.75f);
    }
}

TEST(GameOptions, AccompanimentBitsToggleIndependently)
{
    GameOptions options;
    options.setAccompaniment(0);
    options.toggleAccompaniment(GameOptions::AccompanimentMetronome);
    options.toggleAccompaniment(GameOptions::AccompanimentPiano);
    // The two options are separate bits with the values 1 and 4, so both together give 5.
    EXPECT_EQ(options.accompaniment(), 5);
    // The second toggle clears only its own bit; the piano bit stays set.
    options.toggleAccompaniment(GameOptions::AccompanimentMetronome);
    EXPECT_FALSE(options.hasAccompaniment(GameOptions::AccompanimentMetronome));
    EXPECT_TRUE(options.hasAccompaniment(GameOptions::AccompanimentPiano));
    EXPECT_EQ(hearkenTypeToString(1), QString("fake"));
    // A value without a name is still turned into text, with the number in it.
    EXPECT_EQ(hearkenTypeToString(7), QString("unknown (7)"));
}

TEST(GameplayContext, TotalSecondsFollowTheSpeed)
{
    GameplayContext context;
    context.setSong(bundledSong(), true);
    const double written = context.timing()->songDurationSeconds();
    ASSERT_GT(written, 0.0);
    // The default speed is 1, so the total equals the written length.
    EXPECT_DOUBLE_EQ(context.totalSeconds(), written);
    ASSERT_TRUE(context.options().setSpeedFactor(0.5f));
    // The written length is divided by the speed: at 0.5 a song of 30 seconds would take 60.
    EXPECT_DOUBLE_EQ(context.totalSeconds(), 2.0 * written);
}
