/*
 * Runs the fake matcher over a five-note score and checks what a listener hears from it, once
 * without errors and once with the rotating ones. The run helper goes through the whole
 * performance and hands back the filled log, so the tests only compare results.
 */
#include "Performance.h"

#include <Hearken/MatchScoreToFFTFake.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace Hearken;
using namespace HearkenMatchTest;

namespace {

struct Log : MatchScoreToFFTBase::Listener
{
    std::map<int, std::pair<float, float>> starts; // offset, played / expected
    std::map<int, float> pitchSeconds;
    std::map<int, int> missed;
    void noteOn(int i, float offset, float played, float expected, bool) override { starts[i] = {offset, played / expected}; }
    void tremolo(int, float, float, float) override {}
    void pitch(int i, float, float, float weight) override { pitchSeconds[i] += weight; }
    void missedNote(int i) override { ++missed[i]; }
};

std::shared_ptr<Log> run(bool rotate)
{
    const std::vector<PlayedNote> score{{60, 0.0, 0.5}, {62, 0.5, 1.0}, {64, 1.0, 1.5}, {65, 1.5, 2.0}, {67, 2.0, 3.0}};
    MatchScoreToFFTFake fake(timedNotes(score), 30.0f);
    fake.setRotateErrors(rotate);
    auto log = std::make_shared<Log>();
    EXPECT_TRUE(fake.appendListener(log).isValid());
    // The last of the 600 blocks starts at 3.48 s, past the end of the last note at 3.0 s, so its
    // final readings arrive too.
    for (int block = 0; block < 600; ++block)
        fake.updateTime(block * 256.0 / 44100.0);
    return log;
}

} // namespace

TEST(MatchScoreToFFTFakeTest, PlaysEveryNotePerfectly)
{
    const auto log = run(false);
    ASSERT_EQ(log->starts.size(), 5u);
    for (const auto& [i, on] : log->starts) {
        EXPECT_EQ(on.first, 0.0f);
        EXPECT_FLOAT_EQ(on.second, 1.0f);
    }
    EXPECT_TRUE(log->missed.empty());
    // Only whole periods of 1/30 s are reported, so the sum may fall short of the note's length by
    // about 0.033 s.
    EXPECT_NEAR(log->pitchSeconds[0], 0.5, 0.04);
    EXPECT_NEAR(log->pitchSeconds[4], 1.0, 0.04);
}

TEST(MatchScoreToFFTFakeTest, RotatesThroughTheErrors)
{
    const auto log = run(true);
    EXPECT_EQ(log->starts[0], std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(log->starts[1].first, 0.25f);
    EXPECT_FLOAT_EQ(log->starts[2].second, std::pow(2.0f, 1.0f / 48.0f));
    // Counted rather than read with [], which would itself add an entry for note 3.
    EXPECT_EQ(log->starts.count(3), 0u);
    EXPECT_EQ(log->missed, (std::map<int, int>{{3, 1}}));
    // 4 modulo 4 is 0, so the rotation is back at a note without error.
    EXPECT_EQ(log->starts[4], std::make_pair(0.0f, 1.0f));
}
