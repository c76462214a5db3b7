/*
 * Checks a layer that plays recorded overtone amplitudes, from choosing records at note on to
 * ending the voice after note off. recorded() files records under one note number, and played()
 * puts the definition's layer behind one that sets every amplitude to 1. The tests then call
 * noteOn() and step cycles of 32 samples. Further tests send definitions through the payload, try
 * the arithmetic of single records and read the terminal dumps. A playing layer goes on reading
 * its definition's records, so changing them during a note shows in the sound.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/OvertoneDynamics.h>

#include <Toneforge/NoteOn.h>
#include <Toneforge/SoundDefinition.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Timbrekit::OvertoneDynamics;
using NoteAmplitudes = OvertoneDynamics::NoteAmplitudes;
using Toneforge::NoteNumber;

namespace {

// The messages checked below name this key A4.
constexpr int a4Key = 69;
// Seconds of one 32-sample cycle at 44100 Hz.
constexpr float cycleSeconds = 32.0f / 44100.0f;

using LayerTest::record;

// A definition with the records of one note number, by level.
std::shared_ptr<OvertoneDynamics::Definition> recorded(int note, const std::map<unsigned, NoteAmplitudes>& levels)
{
    auto definition = std::make_shared<OvertoneDynamics::Definition>();
    for (const auto& [volume, amplitudes] : levels) {
        // A reference into the definition: the two lines below fill the slot itself, and setting
        // the level last keeps it in step with the slot.
        NoteAmplitudes& slot = definition->amplitudesByPitch(NoteNumber(note)).amplitudesByVolume(volume);
        slot = amplitudes;
        slot.setVolume(int(volume));
    }
    return definition;
}

// Records that are equal at all levels make the blend of two levels equal to either, so a test can
// pick any velocity.
std::map<unsigned, NoteAmplitudes> everyLevel(const NoteAmplitudes& amplitudes)
{
    std::map<unsigned, NoteAmplitudes> levels;
    for (unsigned volume = 0; volume < 8; ++volume)
        levels[volume] = amplitudes;
    return levels;
}

// Sets the overtones' count, frequencies and amplitudes (all 1) first, as the stack's first layer.
LayerTest::PlayedVoice played(const std::shared_ptr<OvertoneDynamics::Definition>& definition, size_t overtones = 2)
{
    return LayerTest::PlayedVoice(
        {LayerTest::overtonesAt(std::vector<float>(overtones, 440.0f)), definition->createLayer()}, 32);
}

TEST(OvertoneDynamics, VelocityBlendsTheTwoNeighbouringLevels)
{
    // Level v has the amplitudes 0.1 (v + 1) and 0.01 (v + 1), on one keypoint.
    std::map<unsigned, NoteAmplitudes> levels;
    for (unsigned volume = 0; volume < 8; ++volume) {
        const float loudness = float(volume + 1);
        // The second overtone is a tenth of the first at each level, so both must be blended with
        // the same weights.
        levels[volume] = record({0.5f}, {{0.1f * loudness}, {0.01f * loudness}});
    }
    auto definition = recorded(a4Key, levels);
    struct Case
    {
        const char* name;
        float velocity;
        float amplitude; // of the first overtone
    };
    // Velocity times 7 is the position among the levels 0 to 7. 0.5 gives 3.5, half of level 3
    // (0.4) and half of level 4 (0.5), so 0.45. 2.25 / 7 gives 2.25, so 0.75 * 0.3 + 0.25 * 0.4 =
    // 0.325. At exactly 7 there is no level above to blend with.
    const Case cases[] = {
        {"half: mp and mf in equal parts", 0.5f, 0.45f},
        {"full: fff alone", 1.0f, 0.8f},
        {"none: ppp, weight 0 for pp", 0.0f, 0.1f},
        {"a quarter of the way from p to mp", (2.25f / 7.0f), 0.325f},
        {"beyond full holds at fff", 2.0f, 0.8f},
        {"below none holds at ppp", -1.0f, 0.1f},
        {"not a number plays ppp", std::nanf(""), 0.1f},
    };
    for (const Case& c : cases) {
        LayerTest::PlayedVoice voice = played(definition);
        voice.noteOn(a4Key, c.velocity);
        // Checked before any cycle: noteOn() itself has to set the amplitudes.
        EXPECT_NEAR(voice.amplitude(0), c.amplitude, 1e-5f) << c.name;
        EXPECT_NEAR(voice.amplitude(1), c.amplitude / 10.0f, 1e-6f) << c.name;
        // One keypoint: the values hold for the whole note.
        for (int cycle = 0; cycle < 2000; ++cycle)
            voice.cycle();
        // 2000 cycles are about 1.45 s, well past the keypoint's 0.5 s, and neither the value nor
        // the voice may end with it.
        EXPECT_NEAR(voice.amplitude(0), c.amplitude, 1e-5f) << c.name;
        EXPECT_TRUE(voice.voice.isActive()) << c.name;
    }
}

TEST(OvertoneDynamics, AmplitudesFollowTheKeypointsInTime)
{
    // 0.01 s at 44100 Hz is 441 samples: 13 cycles of 32 samples stay inside it, the 14th passes it.
    auto definition = recorded(a4Key, everyLevel(record({0.01f, 1.0f}, {{0.0f, 1.0f}})));
    LayerTest::PlayedVoice voice = played(definition, 1);
    voice.noteOn(a4Key, 0.5f);
    EXPECT_EQ(voice.amplitude(0), 0.0f);
    for (int cycle = 1; cycle <= 13; ++cycle) {
        voice.cycle();
        // The amplitude rises in a straight line from 0 to 1 over 441 samples: 32 / 441 after one
        // cycle and 416 / 441 after 13.
        EXPECT_FLOAT_EQ(voice.amplitude(0), float(32 * cycle) / 441.0f) << "cycle " << cycle;
    }
    // After 448 samples the first keypoint is over. The last one has no next keypoint to glide to,
    // so its value of 1 holds.
    voice.cycle();
    EXPECT_EQ(voice.amplitude(0), 1.0f);
    // The last keypoint is never left.
    for (int cycle = 0; cycle < 5000; ++cycle)
        voice.cycle();
    EXPECT_EQ(voice.amplitude(0), 1.0f);
}

TEST(OvertoneDynamics, KeypointsShorterThanACyclePassOnePerCycle)
{
    // Each lasts one sample.
    const float instant = 1e-6f;
    auto definition = recorded(
        a4Key, everyLevel(record({instant, instant, instant, instant, instant}, {{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}})));
    LayerTest::PlayedVoice voice = played(definition, 1);
    voice.noteOn(a4Key, 0.5f);
    EXPECT_EQ(voice.amplitude(0), 0.0f);
    // In keypoint k the line leads to k + 1, and the samples spent are far beyond its one sample.
    for (float expected : {0.5f, 0.75f, 1.0f, 1.0f}) {
        // The first cycle already stands in keypoint 1 at the end of its line, which is 0.5, so
        // 0.25 is never heard. The time spent is held to the keypoint's length; otherwise the line
        // would run on far beyond its end. The second 1.0 is keypoint 4, the last.
        voice.cycle();
        EXPECT_EQ(voice.amplitude(0), expected);
    }
}

TEST(OvertoneDynamics, NoteOffFadesOutOverFiftyMillisecondsAndEndsTheVoice)
{
    auto definition = recorded(a4Key, everyLevel(record({1.0f}, {{0.8f}, {0.4f}})));
    LayerTest::PlayedVoice voice = played(definition);
    voice.noteOn(a4Key, 0.5f);
    voice.cycle();
    voice.noteOff();
    float left = 0.05f;
    // 0.05 s are 2205 samples or 68.9 cycles, so 68 whole cycles pass before the fade runs out in
    // the 69th.
    for (int cycle = 1; cycle <= 68; ++cycle) {
        voice.cycle();
        // The time is taken off before the comparison, since the first cycle after note off is
        // already one cycle quieter.
        left -= cycleSeconds;
        ASSERT_TRUE(voice.voice.isActive()) << "cycle " << cycle;
        EXPECT_NEAR(voice.amplitude(0), 0.8f * left / 0.05f, 1e-4f) << "cycle " << cycle;
        EXPECT_NEAR(voice.amplitude(1), 0.4f * left / 0.05f, 1e-4f) << "cycle " << cycle;
    }
    // Less than one cycle of the fade is left, so this one has to end at exactly 0 and not go
    // negative.
    voice.cycle();
    EXPECT_FALSE(voice.voice.isActive());
    EXPECT_EQ(voice.amplitude(0), 0.0f);
}

TEST(OvertoneDynamics, NotesWithoutRecordingsAtBothLevelsAreRefused)
{
    // Two overtones, as many as played() sets up, so a differing count cannot be what refuses the
    // note.
    const NoteAmplitudes one = record({1.0f}, {{0.5f}, {0.5f}});
    struct Case
    {
        const char* name;
        std::map<unsigned, NoteAmplitudes> levels;
        int key;
        float velocity;
        const char* warning;
    };
    // Velocity 0.5 needs the levels 3 and 4, and one of them alone is not enough. The table lookup
    // holds note numbers to its ends, so the layer has to refuse -1 and 128 itself instead of
    // playing note 0 or 127.
    const Case cases[] = {
        {"lower level missing", {{4, one}}, a4Key, 0.5f,
            "Missing amplitude information for note A4 (69), velocity 0.50"},
        {"upper level missing", {{3, one}}, a4Key, 0.5f,
            "Missing amplitude information for note A4 (69), velocity 0.50"},
        {"another note recorded", everyLevel(one), a4Key + 1, 0.5f, "Missing amplitude information for note A#4 (70)"},
        {"note number below 0", everyLevel(one), -1, 0.5f, "Note number -1 outside 0 to 127"},
        {"note number above 127", everyLevel(one), 128, 0.5f, "Note number 128 outside 0 to 127"},
    };
    for (const Case& c : cases) {
        LayerTest::PlayedVoice voice = played(recorded(a4Key, c.levels));
        // Captured from here on, so that the messages come from noteOn() and not from setting up
        // the records.
        TraceCapture traces;
        voice.noteOn(c.key, c.velocity);
        EXPECT_TRUE(traces.contains(Trace::Warning, c.warning)) << c.name << "\n" << traces.dump().constData();
        EXPECT_FALSE(voice.voice.isActive()) << c.name;
    }
}

TEST(OvertoneDynamics, OvertonesBeyondTheRecordingAreSilencedAtNoteOnOnly)
{
    auto definition = recorded(a4Key, everyLevel(record({1.0f}, {{0.5f}, {0.25f}})));
    LayerTest::PlayedVoice voice = played(definition, 3);
    TraceCapture traces;
    voice.noteOn(a4Key, 0.5f);
    EXPECT_TRUE(traces.contains(Trace::Warning, "Voice has 3 overtones, the amplitudes of note A4 have 2"));
    // The third overtone would otherwise start at the 1 that the first layer sets.
    EXPECT_EQ(voice.amplitudes(), (std::vector<float>{0.5f, 0.25f, 0.0f}));
    voice.cycle();
    // In each cycle the first layer sets all three amplitudes to 1 again, and this layer writes
    // only the two it has records for.
    EXPECT_EQ(voice.amplitudes(), (std::vector<float>{0.5f, 0.25f, 1.0f}));
}

// An editor or a reader may replace the records while a note plays; the layer must stay inside them.
TEST(OvertoneDynamics, RecordsReplacedWhileANotePlays)
{
    auto definition = recorded(a4Key, everyLevel(record({0.001f, 0.001f, 0.001f, 0.001f}, {{0.1f, 0.2f, 0.3f, 0.4f}})));
    auto sound = std::make_shared<Toneforge::SoundDefinition>();
    sound->addLayerToBack(definition);
    LayerTest::PlayedVoice voice = played(definition, 1);
    // Velocity 0.5 blends the levels mp and mf in equal parts, so replacing mp alone changes half
    // of the sound.
    voice.noteOn(a4Key, 0.5f);
    for (int cycle = 0; cycle < 10; ++cycle)
        voice.cycle();
    // Ten cycles are 320 samples, while the first three keypoints last about 44 each, so the layer
    // now stands in the last one, index 3.
    EXPECT_EQ(voice.amplitude(0), 0.4f);

    NoteAmplitudes& mp = definition->amplitudesByPitch(NoteNumber(a4Key)).amplitudesByVolume(3u);
    // The position in the note is now beyond the end of mp, which has just keypoint 0 left with
    // its 0.1. The layer must read that one, while mf goes on with 0.4.
    mp.resize(1, 1);
    voice.cycle();
    EXPECT_TRUE(voice.voice.isActive());
    EXPECT_FLOAT_EQ(voice.amplitude(0), 0.5f * 0.1f + 0.5f * 0.4f);

    // With nothing left to read at one of its two levels, the note cannot go on and the voice
    // ends.
    mp.resize(0, 0);
    voice.cycle();
    EXPECT_FALSE(voice.voice.isActive());
}

TEST(OvertoneDynamics, NewDefinitionWritesAndReadsBackEmptyRecords)
{
    auto definition = std::make_shared<OvertoneDynamics::Definition>();
    const QByteArray frame = LayerTest::written(*definition);
    const QByteArray idOnly = LayerTest::layerFrame("core.OvertoneDynamics", {});
    // A leading number of 4 bytes, then 128 * 8 = 1024 records. An empty one takes 12 bytes: its
    // level, its count of keypoints and its count of overtones, 4 bytes each.
    EXPECT_EQ(frame.size() - idOnly.size(), 4 + 1024 * 12);

    // Reading into a definition that already has records shows that empty ones replace them and do
    // not leave them standing.
    auto filled = recorded(a4Key, everyLevel(record({1.0f}, {{0.5f}})));
    Wirepack::ReadStream stream(frame);
    ASSERT_TRUE(filled->read(stream));
    EXPECT_TRUE(stream.atEnd());
    for (int note = 0; note < 128; ++note)
        ASSERT_TRUE(filled->amplitudesByPitch(NoteNumber(note)).isEmpty()) << note;
    // An empty record still knows its level.
    EXPECT_EQ(filled->amplitudesByPitch(NoteNumber(5)).amplitudesByVolume(6u).volume(), 6);
}

TEST(OvertoneDynamics, RecordsKeepTheirValuesThroughThePayload)
{
    std::map<unsigned, NoteAmplitudes> levels;
    levels[2] = record({0.1f, 0.2f, 0.3f}, {{0.5f, 0.4f, 0.3f}, {0.25f, 0.2f, 0.15f}});
    levels[5] = record({2.0f}, {{0.9f}});
    auto stored = recorded(60, levels);
    // This is the last slot of the table, so a record before it that is read too long or too short
    // would upset it.
    stored->amplitudesByPitch(NoteNumber(127)).amplitudesByVolume(7u) = record({0.5f, 0.5f}, {{1.0f, 0.0f}});
    const QByteArray frame = LayerTest::written(*stored);

    auto read = std::make_shared<OvertoneDynamics::Definition>();
    Wirepack::ReadStream stream(frame);
    ASSERT_TRUE(read->read(stream));
    EXPECT_TRUE(stream.atEnd());
    // Comparing the bytes covers all 1024 records; the checks below make sure that the values also
    // sit at the right indices.
    EXPECT_EQ(LayerTest::written(*read), frame);
    const NoteAmplitudes& p = read->amplitudesByPitch(NoteNumber(60)).amplitudesByVolume(2u);
    ASSERT_EQ(p.keypointCount(), 3u);
    ASSERT_EQ(p.overtoneCount(), 2u);
    // The keypoint comes first and the overtone second, so this is the middle value of the second
    // list.
    EXPECT_EQ(p.amplitude(1, 1), 0.2f);
    EXPECT_EQ(p.keypointDurations(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    // Overtone after overtone in the payload: the second overtone's first keypoint follows the
    // first overtone's last.
    const int firstAmplitude
        = LayerTest::layerFrame("core.OvertoneDynamics", {}).size() + 4 + 60 * 8 * 12 + 2 * 12 + 12 + 3 * 4;
    // The offset skips the leading number, the 60 notes before this one, the two empty levels
    // before p, p's own 12 bytes of level and counts, and its three durations. The 16 bytes from
    // there are four floats.
    EXPECT_EQ(frame.mid(firstAmplitude, 16), LayerTest::items({0.5f, 0.4f, 0.3f, 0.25f}));
}

TEST(OvertoneDynamics, RecordSizesUpToTheLimitsAreRead)
{
    struct Case
    {
        const char* name;
        quint32 keypoints;
        quint32 overtones;
    };
    for (const Case& c : {Case{"most keypoints", 100000, 0}, Case{"most overtones", 0, 10000}}) {
        // The leading number, then level 0 with its two counts. As one count is 0 there are no
        // amplitudes, and only the durations follow, if there are keypoints.
        std::vector<LayerTest::Item> payload{qint32(1), qint32(0), qint32(c.keypoints), qint32(c.overtones)};
        payload.insert(payload.end(), c.keypoints, 0.001f);
        // The other 1023 records are empty. Records run through the eight levels of a note before
        // the next note, so the level is the index modulo 8.
        for (int record = 1; record < 1024; ++record)
            payload.insert(payload.end(), {qint32(record % 8), qint32(0), qint32(0)});
        const QByteArray frame = LayerTest::layerFrame("core.OvertoneDynamics", LayerTest::items(payload));
        auto definition = std::make_shared<OvertoneDynamics::Definition>();
        Wirepack::ReadStream stream(frame);
        ASSERT_TRUE(definition->read(stream)) << c.name;
        const NoteAmplitudes& first = definition->amplitudesByPitch(NoteNumber(0)).amplitudesByVolume(0u);
        EXPECT_EQ(first.keypointCount(), c.keypoints) << c.name;
        EXPECT_EQ(first.overtoneCount(), c.overtones) << c.name;
        // A record needs both keypoints and overtones to hold amplitudes, so even 100000 keypoints
        // leave it empty.
        EXPECT_TRUE(first.isEmpty()) << c.name;
    }
}

TEST(OvertoneDynamics, RecordArithmetic)
{
    NoteAmplitudes amplitudes
        = record({0.2f, 0.3f, 0.5f}, {{0.1f, 0.7f, 0.7f}, {0.0f, 0.0f, 0.0f}, {0.9f, 0.2f, 0.9f}});
    // The result is the sum of the durations before the keypoint: for keypoint 2 it is 0.2 + 0.3 =
    // 0.5. Index 3 is one past the last and gives the whole length; indices further out are held
    // to 0 or to that length.
    EXPECT_FLOAT_EQ(amplitudes.cumulativeSecondsToKeyPoint(0), 0.0f);
    EXPECT_FLOAT_EQ(amplitudes.cumulativeSecondsToKeyPoint(-3), 0.0f);
    EXPECT_FLOAT_EQ(amplitudes.cumulativeSecondsToKeyPoint(2), 0.5f);
    EXPECT_FLOAT_EQ(amplitudes.cumulativeSecondsToKeyPoint(3), 1.0f);
    EXPECT_FLOAT_EQ(amplitudes.cumulativeSecondsToKeyPoint(9), 1.0f);
    EXPECT_FLOAT_EQ(amplitudes.durationSeconds(), 1.0f);
    EXPECT_EQ(amplitudes.maxAmplitude(), 0.9f);
    // 0.7 stands at keypoints 1 and 2, and the first of equal maxima counts. An overtone that is
    // silent throughout, or that does not exist, gives -1.
    EXPECT_EQ(amplitudes.overtoneMaximumAmplitudeKeypoint(0), 1);
    EXPECT_EQ(amplitudes.overtoneMaximumAmplitudeKeypoint(1), -1);
    EXPECT_EQ(amplitudes.overtoneMaximumAmplitudeKeypoint(2), 0);
    EXPECT_EQ(amplitudes.overtoneMaximumAmplitudeKeypoint(3), -1);
    EXPECT_EQ(NoteAmplitudes().maxAmplitude(), 0.0f);
    EXPECT_EQ(NoteAmplitudes().overtoneMaximumAmplitudeKeypoint(0), -1);

    // Cells that both shapes have keep their values.
    amplitudes.resize(4, 2);
    // There are four keypoints to each overtone now instead of three, and every value must still
    // be found under its old pair of indices.
    EXPECT_EQ(amplitudes.amplitude(1, 0), 0.7f);
    EXPECT_EQ(amplitudes.amplitude(2, 0), 0.7f);
    EXPECT_EQ(amplitudes.amplitude(3, 0), 0.0f);
    EXPECT_EQ(amplitudes.amplitude(3, 1), 0.0f);
    EXPECT_EQ(amplitudes.keypointDurations(), (std::vector<float>{0.2f, 0.3f, 0.5f, 0.0f}));
    amplitudes.resize(2, 3);
    EXPECT_EQ(amplitudes.amplitude(1, 0), 0.7f);
    // The third overtone was dropped by the resize to two overtones, so it comes back as 0 and not
    // with its old 0.2.
    EXPECT_EQ(amplitudes.amplitude(1, 2), 0.0f);

    TraceCapture traces;
    amplitudes.setKeypointDuration(2, 9.0f);
    // Only two keypoints are left, so index 2 is refused and both durations stay as they are.
    EXPECT_TRUE(traces.contains(Trace::Error, "Keypoint 2 outside 0 to 1"));
    EXPECT_EQ(amplitudes.keypointDurations(), (std::vector<float>{0.2f, 0.3f}));
    NoteAmplitudes unset;
    unset.resize(1, 1);
    // A new record has the level -1 until it is given one, and resizing it in that state draws a
    // warning.
    EXPECT_TRUE(traces.contains(Trace::Warning, "OvertoneDynamics::NoteAmplitudes::resize # Invalid volume -1"));
}

TEST(OvertoneDynamics, LevelsAndNoteNumbersOutsideTheTableAreHeldToItsEnds)
{
    auto definition = std::make_shared<OvertoneDynamics::Definition>();
    OvertoneDynamics::PitchAmplitudes& pitch = definition->amplitudesByPitch(NoteNumber(64));
    // Equal addresses prove that it is the same slot and not just an equal record.
    EXPECT_EQ(&pitch.amplitudesByVolume(8u), &pitch.amplitudesByVolume(Toneforge::VolumeFff));
    EXPECT_EQ(&pitch.amplitudesByVolume(9u), &pitch.amplitudesByVolume(7u));
    // As an unsigned number -1 becomes the largest value, so it ends at fff and not at ppp.
    EXPECT_EQ(&pitch.amplitudesByVolume(unsigned(-1)), &pitch.amplitudesByVolume(7u));
    EXPECT_EQ(pitch.amplitudesByVolume(Toneforge::VolumeMp).volume(), 3);

    TraceCapture traces;
    EXPECT_EQ(&definition->amplitudesByPitch(NoteNumber(128)), &definition->amplitudesByPitch(NoteNumber(127)));
    EXPECT_EQ(&definition->amplitudesByPitch(NoteNumber(-5)), &definition->amplitudesByPitch(NoteNumber(0)));
    // One error each for 128 and -5; looking up 127 and 0 is valid and must stay quiet.
    EXPECT_EQ(traces.count(Trace::Error, "amplitudesByPitch # Note number"), 2);
}

TEST(OvertoneDynamics, DumpsShowRecordsAndTheirPresence)
{
    auto definition = recorded(60, {{4, record({0.25f, 0.5f}, {{0.5f, 0.25f}, {0.125f, 0.0f}})}});
    TraceCapture traces;
    definition->statusDumpToTerminal();
    definition->amplitudesByPitch(NoteNumber(60)).amplitudesByVolume(4u).debugDumpToTerminal();
    QList<QByteArray> lines;
    // Only Info lines belong to the dumps, and the checks below go by their position, so lines of
    // other levels are left out.
    for (const TraceCapture::Line& line : traces.lines()) {
        if (line.level == Trace::Info)
            lines.append(line.text);
    }
    // The status dump writes a heading and 128 notes, the record's dump a heading and one line for
    // each of its two keypoints.
    ASSERT_EQ(lines.size(), 1 + 128 + 1 + 2);
    EXPECT_TRUE(lines[0].contains("NoteName (NoteNumber) |Presence per volume|"));
    EXPECT_TRUE(lines[1 + 60].endsWith("C4  (60)  | | | | |+| | | |")) << lines[1 + 60].constData();
    EXPECT_TRUE(lines[1 + 127].endsWith("G9  (127) | | | | | | | | |")) << lines[1 + 127].constData();
    EXPECT_TRUE(lines[129].contains("OvertoneDynamics::NoteAmplitudes::debugDumpToTerminal"));
    // A line holds the keypoint's index, the time at which it starts and one amplitude per
    // overtone. The time is a running sum: keypoint 1 starts at 0.25 s, the duration of keypoint
    // 0, and its own 0.5 s do not appear.
    EXPECT_TRUE(lines[130].endsWith("0  0.000s 0.50000 # 0.12500 # ")) << lines[130].constData();
    EXPECT_TRUE(lines[131].endsWith("1  0.250s 0.25000 # 0.00000 # ")) << lines[131].constData();
}

} // namespace
