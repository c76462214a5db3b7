/*
 * Checks how played games become numbers and stored rows: the logger moves changes from the fifo
 * into a container, the recorder writes the container's points and times to the results database,
 * and the container averages note quality against a track. Tests that write results use a fixture
 * that points the application data root at a temporary folder, because that root and the play
 * counters behind it are reached through static functions. The rest covers where the asset and
 * data folders lie and how the factory registry treats a repeated game type.
 */
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameRecorder.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateChangeLogger.h>
#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateSongTime.h>
#include <Playfield/GameWidgetFactory.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/NotificationEngine.h>

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Userwell/MelodyExerciseNode.h>
#include <Userwell/ResultsStore.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

using namespace Playfield;

namespace {

// Points the data folders at a fresh temporary folder for one test.
class DataFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        GameDataPaths::setApplicationDataRoot(m_dir.path());
    }
    // Ends the use of the temporary folder before m_dir deletes it.
    void TearDown() override { GameDataPaths::setApplicationDataRoot(QString()); }

    QTemporaryDir m_dir;
};

} // namespace

TEST(GameStateChangeLogger, TotalIsTheTruncatedLastTotalNotASumOfTruncatedAmounts)
{
    auto fifo = std::make_shared<GameStateChangeFifo>();
    GameStateChangeLogger logger(fifo);
    GameplayContainer container;
    // Three amounts of 0.6: truncated one by one they would add up to 0; the total is 1.8.
    float total = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Each change carries both its own amount and the running total: 0.6, 1.2, 1.8. The logger
        // uses the last total, and 1.8 truncates to 1.
        total += 0.6f;
        fifo->addChange(fifo->make<GameStatePoints>(i * 0.5, i, 0.6f, total));
        fifo->addChange(fifo->make<GameStateSongTime>(i * 0.5, Scorebase::SongTime(0, float(i))));
    }
    logger.getNewEventsFromFifo(container);
    // A second batch without points: the total must stay at 1, and the container must add to what
    // it already holds. Three rounds of two changes plus this one make the 7 changes expected
    // below.
    fifo->addChange(fifo->make<GameStatePitchCounts>(2.0, 7, 0));
    logger.getNewEventsFromFifo(container);
    EXPECT_EQ(logger.pointTotal(), 1);
    EXPECT_EQ(container.changes().size(), 7u);
    EXPECT_EQ(container.playedPitchCount(), 7);
}

TEST_F(DataFolders, ARecordedGameIsARowAndCountsAsPlayed)
{
    GameplayContext context;
    // The node's file id is what the row stores as its exercise id.
    context.setNodes(
        {std::make_shared<Userwell::MelodyExerciseNode>(nullptr, KorvFileSync::FileId("user:x.musicxml"), "X")});
    context.setExerciseTitle("X");
    context.setInstrument(Voicebook::InstrumentId("violin"));
    auto& container = *context.gameplayContainer();
    container.setPoints(42);
    // The times are in milliseconds, with a zone offset beside them. The game lasts 90,000 ms,
    // which is the 1.5 minutes of up time checked below.
    container.setStartTime(Widgetry::TimeStampTimeZone(1'000'000, 3600));
    container.setEndTime(Widgetry::TimeStampTimeZone(1'000'000 + 90'000, 3600));
    ASSERT_TRUE(GameRecorder::recordGame(context, 80));

    // A second store opens the database file on its own, so the check reads what was really
    // written and not something held in memory.
    Userwell::ResultsStore store;
    ASSERT_TRUE(store.open(GameDataPaths::resultsDatabasePath()));
    const auto rows = store.results();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].exerciseId, QByteArray("user:x.musicxml"));
    EXPECT_EQ(rows[0].instrument, QString("violin"));
    EXPECT_EQ(rows[0].points, 42);
    EXPECT_EQ(rows[0].maximum, 80);
    // The row is dated by the end of the game, 1,000,000 + 90,000 ms; the zone offset of 3600 is
    // not added to it.
    EXPECT_EQ(rows[0].dateUtc.toMSecsSinceEpoch(), 1'090'000);
    EXPECT_EQ(NotificationEngine::gameCount(), 1);
    EXPECT_DOUBLE_EQ(NotificationEngine::upTimeMinutes(), 1.5);

    // The recorded game already counted as 1, so adding 3 and then 0 gives 4. A negative number of
    // minutes is ignored, which keeps the up time from going down.
    NotificationEngine::increaseGameCount(3);
    NotificationEngine::increaseGameCount(0);
    NotificationEngine::increaseUpTimeMinutes(-5.0f);
    EXPECT_EQ(NotificationEngine::gameCount(), 4);
    EXPECT_DOUBLE_EQ(NotificationEngine::upTimeMinutes(), 1.5);
}

TEST_F(DataFolders, ResultsLiveOutsideTheUserData)
{
    EXPECT_FALSE(GameDataPaths::userDataRoot().isEmpty());
    // The slash keeps the test exact: without it, a sibling folder whose name merely begins with
    // the user data folder's name would count as inside it.
    EXPECT_FALSE(GameDataPaths::resultsDatabasePath().startsWith(GameDataPaths::userDataRoot() + "/"));
    EXPECT_FALSE(GameDataPaths::updatePackagesRoot().startsWith(GameDataPaths::userDataRoot() + "/"));
    // With the temporary override gone, the root must still name some folder.
    GameDataPaths::setApplicationDataRoot(QString());
    EXPECT_FALSE(GameDataPaths::applicationDataRoot().isEmpty());
}

TEST(GameDataPaths, FindsTheAssetsOfTheSourceTreeWhenRunFromTheBuildFolder)
{
    const QString root = GameDataPaths::locateAssetRoot();
    // The paths below are checked against this root, and every path starts with an empty prefix,
    // so it must not be empty.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(QFileInfo(GameDataPaths::scoresRoot() + "/violin-melody.musicxml").isFile());
    EXPECT_TRUE(GameDataPaths::buttonPath(ButtonRoleCheckMark).startsWith(root + "/buttons/"));

    // The click is mono and the applause has a channel for each output; both at the graph's rate.
    struct Case
    {
        QString path;
        int channels;
    };
    for (const Case& c : {Case{GameDataPaths::audioClickPath(), 1}, Case{GameDataPaths::audioApplausePath(), 2}}) {
        SCOPED_TRACE(qPrintable(c.path));
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Reads the 44 bytes of a plain WAV header. Byte 8 starts the WAVE mark, byte 22 the
        // channel count, and byte 24 the sample rate as a little-endian 32-bit number.
        const QByteArray header = file.read(44);
        ASSERT_EQ(header.size(), 44);
        EXPECT_TRUE(header.startsWith("RIFF") && header.mid(8, 4) == "WAVE");
        // The count is a 16-bit little-endian field; its low byte is enough to tell 1 from 2.
        EXPECT_EQ(int(uchar(header[22])), c.channels);
        EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 24), 44100u);
    }
}

namespace {

// Only the identity of an instance matters to the test below, so the methods return the least that
// compiles.
struct CountingFactory : GameWidgetFactory::Factory
{
    float estimateMaxPoints(std::shared_ptr<GameplayContext>) override { return 1.0f; }
    QWidget* createPreGameWidget(std::shared_ptr<GameplayContext>) override { return nullptr; }
    QWidget* createGameWidget(std::shared_ptr<GameplayContext>, GameControlWidget*) override { return nullptr; }
};

} // namespace

TEST(GameWidgetFactory, HoldsOneFactoryPerGameType)
{
    auto registry = GameWidgetFactory::instance();
    EXPECT_EQ(registry, GameWidgetFactory::instance());
    EXPECT_FALSE(registry->factory("no-such-game"));
    auto first = std::make_shared<CountingFactory>();
    auto second = std::make_shared<CountingFactory>();
    registry->addFactory("test-game", first);
    // A second registration for the same game type is ignored, not swapped in: the lookup below
    // still finds the first.
    registry->addFactory("test-game", second);
    EXPECT_EQ(registry->factory("test-game"), first);
}

TEST(GameplayContainer, AverageQualityIsOverTheNotesReached)
{
    Scorebase::MusicXMLParser parser;
    ASSERT_TRUE(
        parser.parseFile(GameDataPaths::scoresRoot() + "/violin-melody.musicxml", Scorebase::MusicXMLParser::Params()));
    const auto track = parser.asSong()->track(0);
    // The changes below name notes 0 to 3, so the track must have at least four.
    ASSERT_GE(track->playableNotes().size(), 4u);

    GameplayContainer container;
    // With no note reached there is nothing to divide by, and the answer is 0, not NaN.
    EXPECT_EQ(container.calculateAverageQuality(*track), 0.0f);
    // Note 0 started twice (the better start counts), note 1 missed, note 2 only sung at, note 3 started.
    container.pushBack(std::make_shared<GameStatePlayerNote>(0.0, 0, 0.5f, 0.9f, 0.0f, 0.0f));
    // A start is worth its weaker quality: the first gives 0.5 from 0.5 and 0.9, this one 0.8 from
    // 1.0 and 0.8, so note 0 counts as 0.8.
    container.pushBack(std::make_shared<GameStatePlayerNote>(0.1, 0, 1.0f, 0.8f, 0.0f, 0.0f));
    container.pushBack(std::make_shared<GameStateMissedNote>(0.5, 1));
    // A pitch alone makes note 2 reached but gives it no quality, so it lowers the average just as
    // a missed note does.
    container.pushBack(std::make_shared<GameStatePitch>(1.0, 2, 440.0f, 440.0f, 1.0f, 0.0f, true));
    container.pushBack(std::make_shared<GameStatePlayerNote>(1.5, 3, 0.6f, 0.6f, 0.0f, 0.0f));
    // An index past the end of the track is left out of both the sum and the count.
    container.pushBack(std::make_shared<GameStatePlayerNote>(2.0, 100000, 1.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(container.calculateAverageQuality(*track), (0.8f + 0.0f + 0.0f + 0.6f) / 4.0f);
    // The calculated value, 1.4 / 4 = 0.35, is also kept in the container and can be read later
    // without the track.
    EXPECT_FLOAT_EQ(container.averageQuality(), (0.8f + 0.6f) / 4.0f);
}
