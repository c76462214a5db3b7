// Scores that nobody in this project wrote, read and then laid out and timed as the game does: every
// one must lay out without a crash or a sanitizer report, with finite positions that follow the music,
// the same positions when laid out again, and finite timed notes in the order of their track.

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SequenceSpacing.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimedNotes.h>

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Scorebase;

namespace {

std::vector<float> mainPositions(const SequenceSpacing& spacing)
{
    std::vector<float> positions;
    for (const auto& [time, item] : spacing.items())
        positions.push_back(item.main.xPixels());
    return positions;
}

void checkLayout(const QString& name, const std::shared_ptr<Song>& song)
{
    const std::string file = name.toStdString();
    SequenceSpacing spacing;
    spacing.calculateLocations(SequenceSpacing::Params(), song);
    const std::vector<float> positions = mainPositions(spacing);
    for (size_t i = 0; i < positions.size(); ++i) {
        ASSERT_TRUE(std::isfinite(positions[i])) << file << " item " << i;
        if (i > 0) {
            ASSERT_GT(positions[i], positions[i - 1]) << file << " item " << i;
        }
    }
    for (size_t t = 0; t < song->trackCount(); ++t) {
        for (const std::shared_ptr<SequenceTrack::Event>& event : song->track(t)->eventsRef()) {
            if (event->asKeySignatureEvent() && event->beginTime() == SongTime(0, 0.0f))
                continue;
            ASSERT_TRUE(spacing.itemBySongTime(event->beginTime()))
                << file << " " << event->beginTime().toString().c_str();
        }
    }
    EXPECT_TRUE(std::isfinite(spacing.fastestScrollingSpeed(song->timing()))) << file;
    EXPECT_GE(spacing.blockCount(), positions.empty() ? 0u : 1u) << file;

    // The game lays out again with other parameters; laying out with the first ones gives the first result.
    SequenceSpacing::Params smaller;
    smaller.unitPixels = 20.0f;
    smaller.sixteenthPixels = 14.0f;
    spacing.calculateLocations(smaller, song->timing());
    spacing.calculateLocations(SequenceSpacing::Params(), song->timing());
    EXPECT_EQ(mainPositions(spacing), positions) << file;
}

void checkTimedNotes(const QString& name, const std::shared_ptr<Song>& song)
{
    for (size_t t = 0; t < song->trackCount(); ++t) {
        TimedNotes notes;
        notes.prepare(song->track(t), song->timing(), 0, Voicebook::InstrumentId());
        ASSERT_LE(notes.size(), song->track(t)->noteCount()) << name.toStdString();
        for (size_t i = 0; i < notes.size(); ++i) {
            const TimedNotes::Note& note = notes.note(i);
            ASSERT_TRUE(std::isfinite(note.beginSeconds) && std::isfinite(note.endSeconds)) << name.toStdString();
            // In the order of the track, each note once.
            if (i > 0) {
                ASSERT_GT(note.originalIndex, notes.note(i - 1).originalIndex) << name.toStdString() << " note " << i;
            }
        }
    }
}

} // namespace

TEST(ReadScoreLayout, EveryReadableScoreOfTheSuiteLaysOutAndTimes)
{
    const QDir suite(QStringLiteral(KORV_SHARED_DATA_DIR "/musicxml-testsuite"));
    const QStringList files = suite.entryList({QStringLiteral("*.xml"), QStringLiteral("*.musicxml")}, QDir::Files);
    ASSERT_GT(files.size(), 100);
    int laidOut = 0;
    for (const QString& name : files) {
        MusicXMLParser parser;
        if (!parser.parseFile(suite.filePath(name), MusicXMLParser::Params()))
            continue;
        const std::shared_ptr<Song> song = parser.asSong();
        checkLayout(name, song);
        checkTimedNotes(name, song);
        ++laidOut;
    }
    EXPECT_GT(laidOut, 100);
}
