/*
 * Checks what the parser makes of the directions in a score: tempo marks, dynamics, words,
 * hairpins, techniques and fingerings. The fixture parses the same file anew for each of its tests
 * and keeps the track, the notes and the traces; each test then follows one group of directions
 * into events, the tempo map or the notes. The last test brings its own short score, in which one
 * direction holds several direction types.
 */
#include "MusicXMLTestSupport.h"

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/HorizontalVisualSequenceEvent.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Scorebase/VolumeSequenceEvent.h>
#include <Scorebase/WordsSequenceEvent.h>
#include <Toneforge/Volume.h>

#include <KorvTest/TraceCapture.h>

#include <QDomElement>

#include <gtest/gtest.h>

using namespace Scorebase;
using namespace MusicXMLTest;
using Basalt::Trace;
using Voicebook::Technique;

namespace {

class MusicXMLDirections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parser.parseFile(fixturePath("directions.xml"), MusicXMLParser::Params()));
        m_track = m_parser.partSequence(0);
        m_notes = notesOf(*m_track);
        // The tests access the notes by fixed indices up to 12, so any other count has to stop
        // them here.
        ASSERT_EQ(m_notes.size(), 13u);
    }

    // A member, so that it exists before SetUp parses the file and still holds the warnings when a
    // test asks for them.
    KorvTest::TraceCapture m_traces;
    MusicXMLParser m_parser;
    std::shared_ptr<SequenceTrack> m_track;
    // Plain pointers to events of the track, valid as long as m_track keeps those events.
    std::vector<NoteSequenceEvent*> m_notes;
};

} // namespace

TEST_F(MusicXMLDirections, MetronomeMarksAndTempoWordsMakeTheTempoMap)
{
    SongTimeStructure& timing = *m_parser.timing();
    struct Expected
    {
        SongTime time;
        SongTimeStructure::TempoType type;
        bool resumes;
        // Below zero for a section whose tempo is not compared.
        float quartersPerMinute;
    };
    // Tempos are converted to quarters: 60 dotted quarters are 60 * 1.5 = 90, and 30 whole notes
    // are 30 * 4 = 120. The last section resumes the 120 that held before the accelerando.
    const Expected expected[] = {
        {SongTime(0, 0.0f), SongTimeStructure::TempoConstant, false, 90.0f}, // 60 dotted quarters
        {SongTime(1, 0.0f), SongTimeStructure::TempoConstant, false, 120.0f}, // 30 whole notes
        {SongTime(1, 8.0f), SongTimeStructure::TempoAccelerando, false, -1.0f},
        {SongTime(2, 0.0f), SongTimeStructure::TempoConstant, true, 120.0f},
    };
    // Fatal, because the loop below accesses four sections by index.
    ASSERT_EQ(timing.sectionTempoCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SongTimeStructure::SectionTempo& section = timing.sectionTempo(i);
        EXPECT_EQ(section.time, expected[i].time);
        EXPECT_EQ(section.type, expected[i].type);
        EXPECT_EQ(section.resumesTempo, expected[i].resumes);
        if (expected[i].quartersPerMinute > 0.0f) {
            EXPECT_FLOAT_EQ(section.quartersPerMinute(), expected[i].quartersPerMinute);
        }
    }
    // A quarter lasts 60 / tempo seconds and a sixteenth 15 / tempo. The 16 sixteenths of bar 0 at
    // 90 take about 2.667 seconds, and 8 more at 120 add one second, about 3.667 in all.
    EXPECT_NEAR(timing.songTimeToSeconds(SongTime(1, 0.0f)), 16 * 15.0 / 90.0, 1e-4);
    EXPECT_NEAR(timing.songTimeToSeconds(SongTime(1, 8.0f)), 16 * 15.0 / 90.0 + 8 * 15.0 / 120.0, 1e-4);
    EXPECT_FLOAT_EQ(timing.tempoQuartersPerMinute(SongTime(2, 4.0f)), 120.0f);

    // A tempo event for each metronome mark that counts; tempos of none, zero or below are left out.
    const auto tempos = eventsOf(*m_track, &SequenceTrack::Event::asTempoEvent);
    // Fewer than the four sections, because the accelerando and the return to the tempo come from
    // words and make no tempo event.
    ASSERT_EQ(tempos.size(), 2u);
    // The event keeps the mark as it is written, 60 dotted quarters, while the tempo map above
    // holds the 90 quarters it amounts to.
    EXPECT_EQ(tempos[0]->tempo().beatUnit, BeatUnitDottedQuarter);
    EXPECT_FLOAT_EQ(tempos[0]->tempo().value, 60.0f);
    EXPECT_EQ(tempos[1]->beginTime(), SongTime(1, 0.0f));
    EXPECT_TRUE(m_traces.contains(Trace::Warning, "Ignoring metronome: perMinute: 0.00"));
    EXPECT_TRUE(m_traces.contains(Trace::Warning, "Ignoring tempo -5.00"));
}

TEST_F(MusicXMLDirections, DynamicsSetTheVelocityOfTheNotesThatFollow)
{
    const auto volumes = eventsOf(*m_track, &SequenceTrack::Event::asVolumeEvent);
    ASSERT_EQ(volumes.size(), 2u); // fp is skipped
    EXPECT_EQ(volumes[0]->volume(), Toneforge::VolumeP);
    EXPECT_EQ(volumes[0]->staff(), 1);
    EXPECT_EQ(volumes[1]->volume(), Toneforge::VolumeSf);
    EXPECT_EQ(volumes[1]->beginTime(), SongTime(0, 12.0f));
    // The piano gives 2/7 and holds from note 0 through note 2; note 3 is the first with the
    // velocity of the sforzando.
    EXPECT_FLOAT_EQ(m_notes[0]->velocity(), 2.0f / 7.0f);
    EXPECT_FLOAT_EQ(m_notes[2]->velocity(), 2.0f / 7.0f);
    EXPECT_FLOAT_EQ(m_notes[3]->velocity(), Toneforge::volumeToVelocity(Toneforge::VolumeSf));
    EXPECT_TRUE(m_traces.contains(Trace::Warning, "Skipping dynamics (fp)"));
}

TEST_F(MusicXMLDirections, WordsOnceEachWithTheirDocumentNodes)
{
    const auto words = eventsOf(*m_track, &SequenceTrack::Event::asWordsEvent);
    ASSERT_EQ(words.size(), 3u); // the repetition, the title-sized and the technique words are no texts
    EXPECT_EQ(words[0]->words(), QStringLiteral("dolce"));
    EXPECT_EQ(words[1]->words(), QStringLiteral("accel."));
    EXPECT_EQ(words[1]->beginTime(), SongTime(1, 8.0f));
    EXPECT_EQ(words[2]->words(), QStringLiteral("a tempo"));
    // The event keeps the document element its text came from, so the words can be traced back to
    // the score.
    EXPECT_EQ(words[0]->domNodes().root().toElement().text(), QStringLiteral("dolce"));
}

TEST_F(MusicXMLDirections, CrescendoFollowedAtOnceByDiminuendoKeepsBoth)
{
    const auto wedges = eventsOf(*m_track, &SequenceTrack::Event::asHorizontalVisualEvent);
    ASSERT_EQ(wedges.size(), 2u);
    EXPECT_EQ(wedges[0]->symbol(), CharCrescendoHairpin);
    EXPECT_EQ(wedges[0]->beginTime(), SongTime(0, 0.0f));
    // Ends at sixteenth 8, exactly where the diminuendo begins; neither hairpin may swallow or
    // shorten the other.
    EXPECT_FLOAT_EQ(wedges[0]->durationSixteenths(), 8.0f);
    // The diminuendo stops one quarter (the offset) after the bar line.
    EXPECT_EQ(wedges[1]->symbol(), CharDiminuendoHairpin);
    EXPECT_EQ(wedges[1]->beginTime(), SongTime(0, 8.0f));
    // From sixteenth 8 to the end of the bar are 8 sixteenths, and the quarter after the bar line
    // adds 4.
    EXPECT_FLOAT_EQ(wedges[1]->durationSixteenths(), 12.0f);
}

TEST_F(MusicXMLDirections, TechniqueWordsFingeringWordsAndBowingText)
{
    // One entry for each of the 13 notes, in order. The pizzicato covers notes 6 to 8, the arco
    // note 9 and the ricochet note 10; from note 11 on there is no technique.
    const Technique expected[] = {Technique::none, Technique::none, Technique::none, Technique::none, Technique::none,
        Technique::none, Technique::pizz, Technique::pizz, Technique::pizz, Technique::arco, Technique::ricochet,
        Technique::none, Technique::none};
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(m_notes[i]->expression().technique, expected[i]) << i;
    // The bowing belongs to a single note: note 8 has it beside its pizzicato, and note 9 must not
    // inherit it.
    EXPECT_EQ(m_notes[8]->expression().technical, int32_t(CharDownBow));
    EXPECT_EQ(m_notes[9]->expression().technical, 0);

    // The fingering goes to the nearest note and keeps its node for editing.
    EXPECT_EQ(m_notes[6]->visual().fingeringCount(), 0);
    // Fatal, because the first fingering is read next.
    ASSERT_EQ(m_notes[7]->visual().fingeringCount(), 1);
    EXPECT_EQ(m_notes[7]->visual().fingerings[0].finger, 2);
    EXPECT_EQ(m_notes[7]->visual().fingerings[0].placement, NoteVisual::PlacementBelow);
    EXPECT_EQ(m_notes[7]->domNodes().node(EventDOMNodes::DirectionFingering).toElement().text(), QStringLiteral("2"));
}

TEST(MusicXMLDirectionTypes, EveryDirectionTypeOfADirectionIsRead)
{
    // Words first, the metronome mark in the second direction type, a dynamic in the third.
    const QByteArray score
        = "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure>"
          "<attributes><divisions>1</divisions></attributes><direction>"
          "<direction-type><words>Andantino</words></direction-type>"
          "<direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>60</per-minute></metronome>"
          "</direction-type><direction-type><dynamics><p/></dynamics></direction-type></direction>"
          "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note></measure>"
          "<measure><note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration></note></measure>"
          "</part></score-partwise>";
    MusicXMLParser parser;
    ASSERT_TRUE(parser.parseXML(score, MusicXMLParser::Params()));
    const auto notes = notesOf(*parser.partSequence(0));
    ASSERT_EQ(notes.size(), 2u);
    // At 60 quarters per minute the four quarters of the first bar last 4 seconds, so the second
    // note begins there if the metronome mark was read.
    EXPECT_NEAR(parser.timing()->songTimeToSeconds(notes[1]->beginTime()), 4.0, 1e-4);
    const auto volumes = eventsOf(*parser.partSequence(0), &SequenceTrack::Event::asVolumeEvent);
    ASSERT_EQ(volumes.size(), 1u);
    // The dynamic stands in the last of the three direction types and must still reach the note
    // after the direction.
    EXPECT_FLOAT_EQ(notes[0]->velocity(), Toneforge::volumeToVelocity(Toneforge::VolumeP));
}
