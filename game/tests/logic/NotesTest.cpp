/*
 * Rates played notes against an expected time and frequency and checks the numbers that come out.
 * The rating tests build a fixture that wires the rater to a recording receiver, make a few calls
 * and read the receiver's lists, so the ratings are seen only through what was sent on. The last
 * test leaves the fixture out, because it needs a rater that no shared pointer owns.
 */
#include "GameTestSupport.h"

#include <Tunetrail/NotesFollowClick.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Tunetrail;

namespace {

struct RatedNote
{
    NotesFollowClick notes;
    std::shared_ptr<GameTest::RecordingScoring> scoring = std::make_shared<GameTest::RecordingScoring>();

    explicit RatedNote(float range = 0.4f)
    {
        notes.setPerfectPitchRangeRelative(range);
        // No matcher: the rater only needs somewhere to send.
        auto owner = std::shared_ptr<NotesFollowClick>(&notes, [](NotesFollowClick*) {});
        // prepare throws std::bad_weak_ptr unless a shared pointer owns the object, so one is made
        // for the member. Its deleter does nothing, since notes goes with RatedNote and must not
        // be deleted twice.
        owner->prepare(nullptr, scoring);
    }
};

struct NoteOnCase
{
    float timeOffset;
    float frequency;
    bool lenient;
    float range;
    float timingQuality;
    float pitchQuality;
};

class NoteOnRating : public testing::TestWithParam<NoteOnCase>
{ };

} // namespace

TEST_P(NoteOnRating, qualitiesFollowTheWindows)
{
    const NoteOnCase& c = GetParam();
    RatedNote rated(c.range);
    rated.notes.noteOn(3, c.timeOffset, c.frequency, 440.0f, c.lenient);
    ASSERT_EQ(rated.scoring->noteOns.size(), 1u);
    EXPECT_EQ(rated.scoring->noteOns[0].index, 3);
    EXPECT_NEAR(rated.scoring->noteOns[0].timingQuality, c.timingQuality, 1e-3);
    EXPECT_NEAR(rated.scoring->noteOns[0].pitchQuality, c.pitchQuality, 1e-3);
}

// Offsets of 0.3 and -0.3 both give 0.5, so early and late count alike; lenient rating gives 1 at
// 0.3 and 0.5 at 0.35. Against 440, a pitch of 445 rates 1, 450 gives 0.3740 and 455 gives 0.
// Lenient rating lifts 450 to 0.8975, and a range of 0.99 lifts it to 1.
INSTANTIATE_TEST_SUITE_P(Cases, NoteOnRating,
    testing::Values(NoteOnCase{0.1f, 440.0f, false, 0.4f, 1.0f, 1.0f},
        NoteOnCase{0.3f, 440.0f, false, 0.4f, 0.5f, 1.0f}, NoteOnCase{-0.3f, 440.0f, false, 0.4f, 0.5f, 1.0f},
        NoteOnCase{0.5f, 440.0f, false, 0.4f, 0.0f, 1.0f}, NoteOnCase{0.3f, 440.0f, true, 0.4f, 1.0f, 1.0f},
        NoteOnCase{0.35f, 440.0f, true, 0.4f, 0.5f, 1.0f}, NoteOnCase{0.0f, 445.0f, false, 0.4f, 1.0f, 1.0f},
        NoteOnCase{0.0f, 450.0f, false, 0.4f, 1.0f, 0.3740f}, NoteOnCase{0.0f, 455.0f, false, 0.4f, 1.0f, 0.0f},
        NoteOnCase{0.0f, 450.0f, true, 0.4f, 1.0f, 0.8975f}, NoteOnCase{0.0f, 450.0f, false, 0.99f, 1.0f, 1.0f}));

TEST(Notes, tremoloHasTwiceTheWindowAndCounts)
{
    RatedNote rated;
    rated.notes.tremolo(0, 460.0f, 440.0f, 6.0f);
    ASSERT_EQ(rated.scoring->qualities.size(), 1u);
    // The expected value is three quarters of 0.3740, the rating of a plain pitch 10 Hz off,
    // although this one is 20 Hz off.
    EXPECT_NEAR(rated.scoring->qualities[0], 0.2805f, 1e-3);
    EXPECT_EQ(rated.notes.playerPitchTimes(), 1);
}

TEST(Notes, pitchReportsAreScoredWithSixthZeroAndCount)
{
    RatedNote rated;
    rated.notes.pitch(0, 440.0f, 440.0f, 0.1f);
    rated.notes.pitch(1, 450.0f, 440.0f, 0.1f);
    ASSERT_EQ(rated.scoring->qualities.size(), 2u);
    EXPECT_FLOAT_EQ(rated.scoring->qualities[0], 1.0f);
    EXPECT_NEAR(rated.scoring->qualities[1], 0.3740f, 1e-3);
    EXPECT_EQ(rated.scoring->sixths, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(rated.scoring->scoredFlags, (std::vector<bool>{true, true}));
    EXPECT_EQ(rated.notes.playerPitchTimes(), 2);
    // Pitch reports raise only the player's count, not the required one.
    EXPECT_EQ(rated.notes.totalRequiredPitchTimes(), 0);
}

TEST(Notes, zeroExpectedFrequencyGivesZeroQualityNotNaN)
{
    RatedNote rated;
    rated.notes.pitch(0, 0.0f, 0.0f, 0.1f);
    // The NaN offset tests the timing and the expected frequency of 0 the pitch, both in one call.
    rated.notes.noteOn(0, std::numeric_limits<float>::quiet_NaN(), 440.0f, 0.0f, false);
    ASSERT_EQ(rated.scoring->qualities.size(), 1u);
    // NaN is unequal to everything, so plain equality with 0 rules it out as well.
    EXPECT_EQ(rated.scoring->qualities[0], 0.0f);
    EXPECT_EQ(rated.scoring->noteOns[0].timingQuality, 0.0f);
    EXPECT_EQ(rated.scoring->noteOns[0].pitchQuality, 0.0f);
}

TEST(Notes, missedNoteIsHandedOn)
{
    RatedNote rated;
    rated.notes.missedNote(7);
    EXPECT_EQ(rated.scoring->missed, std::vector<int>{7});
    EXPECT_EQ(rated.notes.playerPitchTimes(), 0);
}

TEST(Notes, prepareWithoutSharedOwnerThrows)
{
    NotesFollowClick notes;
    EXPECT_THROW(notes.prepare(nullptr, std::make_shared<GameTest::RecordingScoring>()), std::bad_weak_ptr);
}
