/*
 * Checks which instruments are filed and listens to them by measurement: a note is rendered to
 * samples through a real synthesizer, and its loudness and pitch are computed over chosen
 * stretches of time. The stretches are picked to fall clear of the envelope's transitions, so a
 * change to the envelope times of a voice may call for new ones here.
 */
#include <Playfield/GameSynthesis.h>

#include <Toneforge/InstrumentDB.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SoundDefinitions.h>
#include <Toneforge/Synthesizer.h>
#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Playfield::GameSynthesis;
using Voicebook::Instruments;

TEST(GameSynthesis, FilesTheDefaultInstrumentsOnceAndKeepsThem)
{
    const auto database = GameSynthesis::prepare();
    ASSERT_TRUE(database);
    EXPECT_EQ(GameSynthesis::prepare(), database);
    EXPECT_EQ(Toneforge::InstrumentDB::instance(), database);
    for (const auto* id : {&Toneforge::SoundDefinitions::pianoId(), &Toneforge::SoundDefinitions::violinId(),
             &Toneforge::SoundDefinitions::violaId(), &GameSynthesis::clickInstrumentId()}) {
        SCOPED_TRACE(id->c_str());
        EXPECT_TRUE(database->hasInstrument(*id));
        EXPECT_TRUE(database->instrument(*id));
    }
    EXPECT_EQ(GameSynthesis::defaultClickInstrument(), GameSynthesis::clickInstrumentId());
}

TEST(GameSynthesis, DemoInstrumentByPlayerInstrument)
{
    struct Case
    {
        // The members are references, so the table copies no ids. The temporary id in the last row
        // lives as long as the table, since brace initialisation of an aggregate extends its life.
        const Voicebook::InstrumentId& player;
        const Toneforge::InstrumentDefinitionId& demo;
    };
    const Case cases[] = {
        {Instruments::violaId(), Toneforge::SoundDefinitions::violaId()},
        {Instruments::celloId(), Toneforge::SoundDefinitions::violaId()},
        {Instruments::pianoId(), Toneforge::SoundDefinitions::pianoId()},
        {Instruments::acousticGuitarId(), Toneforge::SoundDefinitions::pianoId()},
        {Instruments::classicalGuitarId(), Toneforge::SoundDefinitions::pianoId()},
        {Instruments::violinId(), Toneforge::SoundDefinitions::violinId()},
        {Instruments::fluteId(), Toneforge::SoundDefinitions::violinId()},
        {Voicebook::InstrumentId(), Toneforge::SoundDefinitions::violinId()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player.c_str());
        EXPECT_STREQ(GameSynthesis::defaultDemoInstrument(c.player).c_str(), c.demo.c_str());
    }
}

namespace {

// Renders the instrument on channel 0: the note held for heldSeconds (forever when negative), then
// released, for totalSeconds in all; mono at the synthesizer's 44100 Hz.
std::vector<float> render(const Toneforge::InstrumentDefinitionId& id, double heldSeconds, double totalSeconds)
{
    // The instruments have to be in the database before the synthesizer is asked for one by its
    // id.
    GameSynthesis::prepare();
    Toneforge::Synthesizer synthesizer;
    EXPECT_TRUE(synthesizer.setInstrumentIdForChannel(0, id));
    synthesizer.prepareForOperation();
    synthesizer.control(std::make_shared<Toneforge::NoteOn>(0, 69, 0.8f, 1.0f));
    // A block is 10 ms, and a release takes effect at a block boundary: 1.5 s is 66150 frames,
    // exactly 150 blocks. The result is always a whole number of blocks.
    constexpr int blockFrames = 441;
    std::vector<float> out;
    std::vector<float> samples(blockFrames);
    float* channels[] = {samples.data()};
    // A negative time counts as released from the start, so no note-off is ever sent.
    bool released = heldSeconds < 0.0;
    while (out.size() < size_t(totalSeconds * 44100.0)) {
        if (!released && out.size() >= size_t(heldSeconds * 44100.0)) {
            synthesizer.control(std::make_shared<Toneforge::NoteOff>(0, 69, 0.0f));
            released = true;
        }
        synthesizer.prepareForCycle(blockFrames);
        synthesizer.calculateCycle(channels);
        out.insert(out.end(), samples.begin(), samples.end());
    }
    return out;
}

float rms(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const size_t from = size_t(fromSeconds * 44100.0);
    // The end is cut to the samples there are, and a stretch that comes out empty has a loudness
    // of 0.
    const size_t to = std::min(samples.size(), size_t(toSeconds * 44100.0));
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return to > from ? float(std::sqrt(sum / double(to - from))) : 0.0f;
}

// The shortest period whose autocorrelation comes within 10% of the strongest, between 2 and 20 ms,
// as a frequency: multiples of the period correlate as well, the shortest is the pitch.
float fundamental(const std::vector<float>& samples, double fromSeconds)
{
    // The samples must reach at least 4096 + 882 beyond the starting point, because each product
    // also reads the sample one lag further on.
    const size_t from = size_t(fromSeconds * 44100.0);
    const size_t length = 4096;
    std::vector<double> scores(883, 0.0);
    double best = 0.0;
    // Lags of 44 to 882 samples are about 1 to 20 ms, or roughly 1000 down to 50 Hz.
    for (int lag = 44; lag <= 882; ++lag) {
        for (size_t i = from; i < from + length; ++i)
            scores[size_t(lag)] += double(samples[i]) * samples[i + size_t(lag)];
        best = std::max(best, scores[size_t(lag)]);
    }
    // The first and last lags serve only as neighbours for the peak test. At 440 Hz the period is
    // 100.2 samples, so the peak is at lag 100 and the result is 441 Hz; lag 200 would score
    // nearly as well, but the search has returned by then.
    for (int lag = 45; lag < 882; ++lag) {
        const double score = scores[size_t(lag)];
        if (score >= 0.9 * best && score >= scores[size_t(lag - 1)] && score >= scores[size_t(lag + 1)])
            return 44100.0f / float(lag);
    }
    return 0.0f;
}

} // namespace

TEST(GameSynthesis, TheBowedStringsSustainAtThePitchPlayedAndStopWhenReleased)
{
    for (const auto* id : {&Toneforge::SoundDefinitions::violinId(), &Toneforge::SoundDefinitions::violaId()}) {
        SCOPED_TRACE(id->c_str());
        // Held for 1.5 s of 2.5. Loudness is taken from 0.5 s, after attack and decay, to 1.4 s,
        // before the release; the silence is measured from 2.0 s, half a second after it, while
        // the releases last 150 and 170 ms.
        const auto samples = render(*id, 1.5, 2.5);
        const float held = rms(samples, 0.5, 1.4);
        EXPECT_GT(held, 1e-3f);
        EXPECT_NEAR(fundamental(samples, 0.6), 440.0f, 5.0f);
        EXPECT_LT(rms(samples, 2.0, 2.5), 0.05f * held);
    }
}

TEST(GameSynthesis, ThePianoSoundsAtOnceAndDecaysWhileHeld)
{
    const auto samples = render(Toneforge::SoundDefinitions::pianoId(), -1.0, 3.0);
    // The first 50 ms are enough because the piano's attack is 4 ms.
    const float attack = rms(samples, 0.0, 0.05);
    EXPECT_GT(attack, 1e-3f);
    EXPECT_NEAR(fundamental(samples, 0.05), 440.0f, 5.0f);
    // The key is never released here, so the fall in loudness can only come from the envelope.
    EXPECT_LT(rms(samples, 2.5, 3.0), 0.5f * attack);
}

TEST(GameSynthesis, TheClickDiesAwayWithoutANoteOff)
{
    const auto samples = render(GameSynthesis::clickInstrumentId(), -1.0, 0.5);
    const float knock = rms(samples, 0.0, 0.02);
    EXPECT_GT(knock, 1e-3f);
    // The click's envelope has run out after 66 ms, well before this stretch begins.
    EXPECT_LT(rms(samples, 0.2, 0.5), 0.01f * knock);
}
