// The melody game's factory: registration, reading the exercise's score and the maximum estimate.

#include <Tunetrail/PreTunetrailWidget.h>
#include <Tunetrail/TunetrailFactory.h>
#include <Tunetrail/TunetrailLogic.h>
#include <Tunetrail/TunetrailWidget.h>

#include <KorvTest/TraceCapture.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameWidgetFactory.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Userwell/Client.h>
#include <Userwell/Document.h>
#include <Userwell/MelodyExerciseNode.h>
#include <Userwell/MelodyPracticeTaskNode.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Playfield;
using Basalt::Trace;
using Tunetrail::PreTunetrailWidget;
using Tunetrail::TunetrailFactory;

namespace {

// Checks the factory from the outside: how often it registers, which score file ends up in the
// context, and what the estimate leaves behind. SongLoading builds a temporary user folder with
// good and damaged scores and a document over it. Its context method turns file names into nodes;
// the tests pass the result to createPreGameWidget or createGameWidget and then read the song, the
// score bytes and the captured traces. fileBytes gives the expected bytes, but an empty array for
// a file that cannot be opened.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Null when the file does not parse, so the tests assert that there is a song before they go on.
std::shared_ptr<Scorebase::Song> bundledSong(const char* name)
{
    Scorebase::MusicXMLParser parser;
    if (!parser.parseFile(QStringLiteral(KORV_SCORES_DIR "/") + name, Scorebase::MusicXMLParser::Params()))
        return {};
    return parser.asSong();
}

} // namespace

TEST(TunetrailFactory, registersOnceHoweverOftenItIsAsked)
{
    auto registry = GameWidgetFactory::instance();
    // The registry is shared by the whole process, so the count is taken relative to this one. The
    // sum holds only if nothing registered this game type earlier in the same run.
    const int before = registry->factoryCount();
    KorvTest::TraceCapture traces;
    for (int i = 0; i < 3; ++i)
        PreTunetrailWidget::initializeWidgetFactory();
    EXPECT_EQ(registry->factoryCount(), before + 1);
    const auto factory = registry->factory(Userwell::MelodyExerciseNode::gameTypeId());
    EXPECT_NE(std::dynamic_pointer_cast<TunetrailFactory>(factory), nullptr);
    EXPECT_EQ(traces.count(Trace::Warning, "addFactory"), 0) << "the game itself asks only once";

    // Another factory for the same game type leaves the game's in place, with a warning.
    registry->addFactory(Userwell::MelodyExerciseNode::gameTypeId(), std::make_shared<TunetrailFactory>());
    // The newcomer is a TunetrailFactory as well, so the type would not tell them apart; the
    // pointer does.
    EXPECT_EQ(registry->factory(Userwell::MelodyExerciseNode::gameTypeId()), factory);
    EXPECT_EQ(traces.count(Trace::Warning, "GameWidgetFactory::addFactory"), 1);
}

class SongLoading : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString user = dir.filePath("user");
        ASSERT_TRUE(QDir().mkpath(user));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KORV_SCORES_DIR "/violin-melody.musicxml"), user + "/exercise.musicxml"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORV_SCORES_DIR "/cello-descent.musicxml"), user + "/task.musicxml"));
        write(user + "/empty.musicxml", QByteArray());
        write(user + "/broken.musicxml", "<?xml version=\"1.0\"?><score-partwise><part-list><score-part");
        // Larger than any score may be; sparse, so it costs no disk.
        QFile huge(user + "/huge.musicxml");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(64LL * 1024 * 1024 + 1));
        huge.close();
        // The set-up makes no bundled folder; the score files all lie under user and are named
        // with the prefix user:.
        client = std::make_unique<Userwell::Client>(dir.filePath("bundled"), user);
        document = std::make_unique<Userwell::Document>(client.get(), "user:exercise.musicxml", "Exercise");
    }

    // ASSERT_TRUE needs a function returning void and leaves just this one. SetUp runs on after a
    // failure here, but the test body is then skipped.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A null exerciseFile or an empty optional leaves that node out, while an optional holding a
    // null pointer gives a task with an empty file id. Names get the prefix, so task.musicxml
    // becomes user:task.musicxml. The nodes are given a plain pointer to the fixture's document,
    // so a context must not be used once the fixture is gone.
    std::shared_ptr<GameplayContext> context(const char* exerciseFile, std::optional<const char*> taskFile)
    {
        auto made = std::make_shared<GameplayContext>();
        std::vector<std::shared_ptr<Userwell::DocumentNode>> nodes;
        if (exerciseFile) {
            nodes.push_back(std::make_shared<Userwell::MelodyExerciseNode>(
                document.get(), KorvFileSync::FileId(QByteArray("user:") + exerciseFile), "Exercise"));
        }
        if (taskFile) {
            const QByteArray id = *taskFile ? QByteArray("user:") + *taskFile : QByteArray();
            nodes.push_back(
                std::make_shared<Userwell::MelodyPracticeTaskNode>(document.get(), KorvFileSync::FileId(id)));
        }
        made->setNodes(std::move(nodes));
        return made;
    }

    QString userFile(const char* name) const { return dir.filePath(QStringLiteral("user/") + name); }

    // Destroyed in reverse order: the document before the client it was given, and both before the
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<Userwell::Client> client;
    std::unique_ptr<Userwell::Document> document;
    TunetrailFactory factory;
};

TEST_F(SongLoading, readsTheRightScoreOrRefusesWithItsTrace)
{
    struct Case
    {
        const char* name;
        const char* exercise;
        std::optional<const char*> task;
        const char* loadedFile; // null: no song
        const char* trace;
    };
    // The same missing file is tried in both roles: as a task it falls back without even a
    // warning, as an exercise it ends in an error and no dialog.
    const Case cases[] = {
        {"exercise alone", "exercise.musicxml", std::nullopt, "exercise.musicxml", nullptr},
        {"a task's own score wins", "exercise.musicxml", "task.musicxml", "task.musicxml", nullptr},
        {"a task without score falls back", "exercise.musicxml", "", "exercise.musicxml", nullptr},
        {"a task naming nothing falls back", "exercise.musicxml", "missing.musicxml", "exercise.musicxml", nullptr},
        {"no such file", "missing.musicxml", std::nullopt, nullptr, "s_loadMelodySong # empty score file"},
        {"empty file", "empty.musicxml", std::nullopt, nullptr, "s_loadMelodySong # Could not load \""},
        {"malformed XML", "broken.musicxml", std::nullopt, nullptr, "s_loadMelodySong # Could not parse \""},
        {"oversized file", "huge.musicxml", std::nullopt, nullptr, "s_loadMelodySong # Could not load \""},
    };
    // Set before each load so that both outcomes show: a success must replace these bytes, a
    // failure must leave them.
    const QByteArray earlier("<earlier score/>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = context(c.exercise, c.task);
        ctx->setScoreBytes(earlier);
        KorvTest::TraceCapture traces;
        std::unique_ptr<QWidget> dialog(factory.createPreGameWidget(ctx));
        if (!c.loadedFile) {
            EXPECT_EQ(dialog, nullptr);
            EXPECT_EQ(ctx->song(), nullptr);
            EXPECT_EQ(ctx->scoreBytes(), earlier) << "a failed load keeps the bytes there were";
            EXPECT_EQ(traces.count(Trace::Error, c.trace), 1) << traces.dump().constData();
            continue;
        }
        ASSERT_NE(dynamic_cast<PreTunetrailWidget*>(dialog.get()), nullptr);
        EXPECT_EQ(dialog->parent(), nullptr);
        ASSERT_NE(ctx->song(), nullptr);
        EXPECT_NE(ctx->sequence(), nullptr) << "the first track is the melody";
        // Comparing with the file on disk tells which of exercise and task was read.
        EXPECT_EQ(ctx->scoreBytes(), fileBytes(userFile(c.loadedFile)));
        EXPECT_EQ(traces.countAtLeast(Trace::Warning), 0) << traces.dump().constData();
    }
}

TEST_F(SongLoading, aSongWithoutExerciseIsKeptAndNothingIsRead)
{
    // The context gets a song but no nodes. Comparing pointers afterwards shows that the song was
    // neither read anew nor replaced by a copy.
    auto ctx = std::make_shared<GameplayContext>();
    const auto song = bundledSong("piano-waltz.musicxml");
    ASSERT_NE(song, nullptr);
    ctx->setSong(song, true);
    ctx->setScoreBytes("<kept/>");
    KorvTest::TraceCapture traces;
    std::unique_ptr<QWidget> dialog(factory.createPreGameWidget(ctx));
    EXPECT_NE(dialog, nullptr);
    EXPECT_EQ(ctx->song(), song) << "the same song object";
    EXPECT_EQ(ctx->scoreBytes(), "<kept/>");
    EXPECT_EQ(traces.count(
                  Trace::Debug, "s_loadMelodySong # Context already has a song, and exercise is lacking, not loading"),
        1);
}

TEST_F(SongLoading, withoutExerciseOrSongBothRequestsGiveNothing)
{
    // The second context has a task with a good score but no exercise; the task's file alone must
    // not be loaded.
    for (auto ctx : {std::make_shared<GameplayContext>(), context(nullptr, "task.musicxml")}) {
        KorvTest::TraceCapture traces;
        EXPECT_EQ(factory.createPreGameWidget(ctx), nullptr);
        EXPECT_EQ(factory.createGameWidget(ctx, nullptr), nullptr);
        EXPECT_EQ(ctx->song(), nullptr);
        EXPECT_EQ(traces.countAtLeast(Trace::Warning), 0) << "nothing to load is no fault";
    }
    // An exercise whose document is gone reads nothing either.
    auto orphan = context("exercise.musicxml", std::nullopt);
    document->detachFromClient();
    EXPECT_EQ(factory.createPreGameWidget(orphan), nullptr);
}

TEST(TunetrailFactory, estimateIsAPerfectGameOnACopy)
{
    auto live = std::make_shared<GameplayContext>();
    live->setSong(bundledSong("violin-melody.musicxml"), true);
    ASSERT_NE(live->song(), nullptr);
    // Settings that a perfect run might well change, given values here so that the checks at the
    // end can tell if the estimate touched them.
    live->options().setAccompaniment(GameOptions::AccompanimentMetronome | GameOptions::AccompanimentPiano);
    live->options().setHearken(0);
    live->options().setRecordGameplay(true);
    const auto song = live->song();
    const auto songTime = live->timing()->currentSongTime();

    TunetrailFactory factory;
    const float first = factory.estimateMaxPoints(live);
    // A second run must start from the same state; points left over from the first would show as a
    // difference.
    const float second = factory.estimateMaxPoints(live);
    EXPECT_GT(first, 0.0f);
    EXPECT_EQ(first, second);

    // Plays the game directly on another copy to get a figure to compare with. The two must be
    // equal as floats, without tolerance.
    auto direct = live->copy();
    Tunetrail::TunetrailLogic::runPerfectPerformance(direct, 1.0f);
    EXPECT_EQ(first, static_cast<float>(direct->gameplayContainer()->points()))
        << "a perfect game's record and the exercise's maximum agree";

    EXPECT_EQ(live->song(), song);
    EXPECT_EQ(live->timing()->currentSongTime(), songTime);
    EXPECT_EQ(live->options().accompaniment(), GameOptions::AccompanimentMetronome | GameOptions::AccompanimentPiano);
    EXPECT_EQ(live->options().hearkenType(), 0);
    EXPECT_TRUE(live->options().recordGameplay());
    EXPECT_TRUE(live->gameplayContainer()->changes().empty());
    EXPECT_EQ(live->gameplayContainer()->points(), 0);
    EXPECT_EQ(factory.estimateMaxPoints(nullptr), 0.0f);
}

TEST_F(SongLoading, aGameThatCannotStartIsDeletedAndNotHandedBack)
{
    Playfield::GameControlWidget control(nullptr, nullptr, nullptr, QString());
    auto ctx = context("exercise.musicxml", std::nullopt);
    // A timing of 7 makes the start fail, after the score has been read and the audio source id
    // set.
    ctx->options().setTiming(7);
    KorvTest::TraceCapture traces;
    EXPECT_EQ(factory.createGameWidget(ctx, &control), nullptr);
    EXPECT_NE(ctx->song(), nullptr) << "the score was read";
    EXPECT_EQ(ctx->audioSourceId(), control.audioSourceId());
    EXPECT_EQ(traces.count(Trace::Error, "PreTunetrailWidget::initializeWidgetFactory # Could not start the game"), 1);
    // A deferred delete waits for an event loop, and none runs here, so it is carried out by hand
    // before looking for a leftover game widget.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(control.findChildren<Tunetrail::TunetrailWidget*>().isEmpty());
}
