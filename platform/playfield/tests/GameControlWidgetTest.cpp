#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameWidget.h>
#include <Playfield/GameWidgetFactory.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/PreGameWidget.h>
#include <Playfield/SoundEffectPlayer.h>

#include <Userwell/MelodyExerciseNode.h>
#include <Widgetry/IconButton.h>
#include <Widgetry/KorvMessageBox.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Playfield;

namespace {

// Keeps its context public so that a test can pass it back to gameFinished, and counts stop
// requests instead of stopping anything.
class StandInGame : public GameWidget
{
public:
    StandInGame(std::shared_ptr<GameplayContext> context, QWidget* parent)
        : GameWidget(parent)
        , context(std::move(context))
    { }
    void stopGame() override { ++stops; }
    std::shared_ptr<GameplayContext> context;
    int stops = 0;
};

class StandInPreGame : public PreGameWidget
{
public:
    using PreGameWidget::PreGameWidget;
    DialogTypeId dialogType() const override { return "StandInPreGame"; }
    Coverage dialogCoverage() const override { return CoverageBelowTopBar; }
    QString dialogTopBarText() const override { return context()->exerciseTitle(); }
    Recreate dialogRecreate() const override
    {
        // The copy is taken now and captured by value, so the returned function does not depend on
        // this dialog and can build a new one after it is deleted.
        auto copy = context()->copy();
        return [copy](GameControlWidget* control) -> QWidget* { return new StandInPreGame(copy, control); };
    }
    void playPressed() override
    {
        GameControlWidget* control = GameControlWidget::findGameControlParent(this);
        ASSERT_NE(control, nullptr);
        // A lifetime token: m_alive becomes the one lasting owner once this method returns, so the
        // weak pointer expires when the dialog is destroyed. A second press replaces the token,
        // which makes the callback of the first press do nothing.
        auto alive = std::make_shared<StandInPreGame*>(this);
        std::weak_ptr<StandInPreGame*> weak = alive;
        m_alive = alive;
        // The callback runs later, when the dialog may be gone. It therefore holds its own context
        // pointer and reaches the dialog only through the token, after checking that it has not
        // expired.
        control->startDSP([weak, control, context = context()] {
            if (weak.expired())
                return;
            auto* game = new StandInGame(context, control);
            (*weak.lock())->dialogFinished(game);
        });
    }

private:
    std::shared_ptr<StandInPreGame*> m_alive;
};

struct StandInFactory : GameWidgetFactory::Factory
{
    float estimateMaxPoints(std::shared_ptr<GameplayContext>) override
    {
        ++estimates;
        return 100.0f;
    }
    QWidget* createPreGameWidget(std::shared_ptr<GameplayContext> context) override
    {
        lastContext = context;
        // No parent is passed to this method, so the dialog starts without one.
        return new StandInPreGame(context, nullptr);
    }
    QWidget* createGameWidget(std::shared_ptr<GameplayContext> context, GameControlWidget* parent) override
    {
        return new StandInGame(context, parent);
    }
    // Grows across tests because the factory is shared; compare it with a value read earlier in
    // the same test, not with a fixed number.
    int estimates = 0;
    // Holds the context of the latest dialog, which lets a test reach it without going through the
    // screen.
    std::shared_ptr<GameplayContext> lastContext;
};

std::shared_ptr<StandInFactory> factory()
{
    // The static local registers the factory on the first call only. The registry keeps the first
    // factory given for a game type, so a new one for each test would be ignored and its counter
    // and context would stay unused.
    static std::shared_ptr<StandInFactory> s_factory = [] {
        auto made = std::make_shared<StandInFactory>();
        GameWidgetFactory::instance()->addFactory(Userwell::MelodyExerciseNode::gameTypeId(), made);
        return made;
    }();
    return s_factory;
}

class Frame : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the control is built, so that it is in place before any audio starts.
        qputenv("KORVALE_AUDIO_DRIVER", "offline");
        // A message box must never wait for a person here; every one shown is kept for the checks.
        Widgetry::KorvMessageBox::setResponder([this](int, const QString& text) {
            messages.append(text);
            return QMessageBox::Ok;
        });
        // Without a usable temporary folder the paths below would point elsewhere, so the setup
        // stops here.
        ASSERT_TRUE(dataDir.isValid());
        GameDataPaths::setApplicationDataRoot(dataDir.filePath("app"));
        GameDataPaths::setUserDataRoot(dataDir.filePath("user-data"));
        GameDataPaths::setUserScoresRoot(dataDir.filePath("Strimbly"));
        QDir().mkpath(dataDir.filePath("Strimbly"));
        // The new file name becomes both the id "user:my-tune.musicxml" and, for a file opened by
        // path, the title "my-tune".
        ASSERT_TRUE(QFile::copy(
            GameDataPaths::scoresRoot() + "/violin-melody.musicxml", dataDir.filePath("Strimbly/my-tune.musicxml")));
        factory();
        // Created after the data roots and the factory are in place, since opening exercises
        // depends on both.
        control = std::make_unique<GameControlWidget>(nullptr, nullptr, nullptr, QString());
        control->resize(1200, 800);
        // The typed null selects the client form of the call and stands for a local library;
        // client() then stays null.
        control->initialize(static_cast<Userwell::Client*>(nullptr));
        control->testForReady();
        control->show();
    }

    // The responder captures the fixture, so it is removed before the fixture is destroyed and
    // cannot be called with a dangling pointer.
    void TearDown() override { Widgetry::KorvMessageBox::setResponder({}); }

    void save(const char* name)
    {
        // Pending layout and paint events are handled first, so the picture shows the current
        // state. It goes to the working directory and is not compared with anything.
        QCoreApplication::processEvents();
        control->grab().save(QDir::current().filePath(name));
    }

    // Declared before the control, so it is destroyed after it: the folder stays in place while
    // the control shuts down.
    QTemporaryDir dataDir;
    QStringList messages;
    std::unique_ptr<GameControlWidget> control;
};

} // namespace

TEST_F(Frame, ListsBundledAndUserScores)
{
    EXPECT_EQ(control->client(), nullptr) << "a local library has no server client";
    const QList<QByteArray> ids = control->exerciseIds();
    EXPECT_TRUE(ids.contains("bundled:violin-melody.musicxml"));
    EXPECT_TRUE(ids.contains("bundled:piano-waltz.musicxml"));
    EXPECT_TRUE(ids.contains("bundled:flute-repeats.musicxml"));
    EXPECT_TRUE(ids.contains("user:my-tune.musicxml"));
    // A null current screen means that the list itself is showing.
    EXPECT_EQ(control->currentScreen(), nullptr);
    EXPECT_EQ(control->findChild<QComboBox*>("instrumentChoice")->count(), 7);
    save("frame-list.png");
}

TEST_F(Frame, StartingAnExerciseOpensItsPreGameDialog)
{
    const int estimates = factory()->estimates;
    QListWidgetItem* row = nullptr;
    for (int i = 0; i < control->exerciseList()->count(); ++i) {
        // Rows are matched by the id stored in the item's data, because the visible text changes
        // with the results.
        if (control->exerciseList()->item(i)->data(GameControlWidget::ExerciseIdRole).toByteArray()
            == "user:my-tune.musicxml")
            row = control->exerciseList()->item(i);
    }
    ASSERT_NE(row, nullptr);
    // Chosen before the click, because the context made for the dialog takes the instrument that
    // is set at that moment.
    control->setInstrument(Voicebook::InstrumentId("cello"));
    // The signal is emitted directly instead of simulating a mouse press. The dialog is in place
    // as soon as it returns, so no event loop is needed.
    emit control->exerciseList()->itemClicked(row);

    auto* dialog = dynamic_cast<StandInPreGame*>(control->currentScreen());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(factory()->estimates, estimates + 1) << "the maximum is asked before the dialog shows";
    const auto context = factory()->lastContext;
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->nodeCount(), 1);
    EXPECT_EQ(QByteArray(context->instrument().c_str()), "cello");
    EXPECT_EQ(context->audioSourceId(), control->audioSourceId());
    EXPECT_TRUE(context->options().hasAccompaniment(GameOptions::AccompanimentMetronome));
    EXPECT_TRUE(dialog->isVisible());
    save("frame-pre-game.png");
}

TEST_F(Frame, FlowRunsFromDialogToGameAndBack)
{
    ASSERT_TRUE(control->openExercise("bundled:violin-melody.musicxml"));
    auto* dialog = dynamic_cast<StandInPreGame*>(control->currentScreen());
    ASSERT_NE(dialog, nullptr);
    // The screens left behind are deleted later, so a new one may come at the same address.
    const QPointer<QWidget> firstDialog(dialog);
    // click() runs playPressed at once, but the callback given to startDSP does not run inside it;
    // the dialog is still current until the wait below lets events through.
    dialog->playButton()->click();
    EXPECT_EQ(dialog, control->currentScreen()) << "the game starts only once audio runs, queued";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<StandInGame*>(control->currentScreen()) != nullptr; }, 5000));
    auto* game = dynamic_cast<StandInGame*>(control->currentScreen());
    EXPECT_EQ(control->history().count(), 1);

    // 4: back to a new pre-game dialog made from the history.
    game->gameFinished(game->context, GameWidget::FinishInterrupted);
    // The old game can still be read here because screens left behind are deleted later, not
    // inside gameFinished.
    EXPECT_EQ(game->stops, 1);
    auto* again = dynamic_cast<StandInPreGame*>(control->currentScreen());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(firstDialog.isNull() || firstDialog.data() != again);

    // 2: a replay through the context's replay factory.
    auto* second = new StandInGame(again->context(), control.get());
    const QPointer<QWidget> secondGame(second);
    // Puts the game in place directly, skipping the play button and the audio start that the first
    // round went through.
    control->dialogFinished(again, second);
    // The replay gets a context of its own, separate from the one of the game that asked for it.
    second->context->setReplayFactory(
        [](GameControlWidget* c) -> QWidget* { return new StandInGame(std::make_shared<GameplayContext>(), c); });
    second->gameFinished(second->context, GameWidget::FinishReplay);
    auto* replay = dynamic_cast<StandInGame*>(control->currentScreen());
    ASSERT_NE(replay, nullptr);
    EXPECT_TRUE(secondGame.isNull() || secondGame.data() != replay);

    // 3: on to the next exercise of the list; 0: back to the list.
    replay->gameFinished(replay->context, GameWidget::FinishNext);
    // The replay's context is a new one without nodes, so it cannot tell which exercise comes
    // next; the control has to know its own place in the list.
    auto* next = dynamic_cast<StandInPreGame*>(control->currentScreen());
    ASSERT_NE(next, nullptr);
    const QList<QByteArray> ids = control->exerciseIds();
    const int violin = static_cast<int>(ids.indexOf("bundled:violin-melody.musicxml"));
    ASSERT_GE(violin, 0);
    EXPECT_EQ(next->context()->exerciseTitle().isEmpty(), false);
    auto* last = new StandInGame(next->context(), control.get());
    control->dialogFinished(next, last);
    last->gameFinished(last->context, GameWidget::FinishToList);
    EXPECT_EQ(control->currentScreen(), nullptr);
    // Lets work queued by the screen changes run while the fixture is still whole.
    QCoreApplication::processEvents();
}

TEST_F(Frame, ARecordedGameShowsItsBestInTheList)
{
    ASSERT_TRUE(control->openExercise("bundled:piano-waltz.musicxml"));
    const auto context = factory()->lastContext;
    context->gameplayContainer()->setPoints(80);
    // Recording takes the 80 points from the context's container; the 100 comes from the factory's
    // estimate. The list is shown afterwards so that the row's text includes the new result.
    control->gameRecordReady(context);
    control->showList();
    QString row;
    for (int i = 0; i < control->exerciseList()->count(); ++i) {
        if (control->exerciseList()->item(i)->data(GameControlWidget::ExerciseIdRole).toByteArray()
            == "bundled:piano-waltz.musicxml")
            row = control->exerciseList()->item(i)->text();
    }
    EXPECT_TRUE(row.contains("best 80 of 100")) << row.toStdString();
    save("frame-list-with-result.png");
}

TEST_F(Frame, HidingPausesAudioButKeepsTheWidget)
{
    bool called = false;
    control->startDSP([&] { called = true; });
    // The callback writes to a local variable by reference, so the test waits for it, up to five
    // seconds, before going on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000));
    // With audio running the applause goes to the graph's sample player.
    EXPECT_TRUE(control->soundEffectPlayer()->play("applause"));
    EXPECT_FALSE(control->soundEffectPlayer()->play("no-such-purpose"));
    // One successful play counts once; the refused purpose before it leaves this count alone.
    EXPECT_EQ(control->soundEffectPlayer()->playCount("applause"), 1);
    control->setHidden(true);
    EXPECT_TRUE(control->isPaused());
    // setHidden pauses the control but leaves the widget visible, so it must not be read as the Qt
    // kind of hiding.
    EXPECT_TRUE(control->isVisible());
    control->setHidden(false);
    EXPECT_FALSE(control->isPaused());
}

TEST_F(Frame, AScoreFileOutsideTheLibraryOpensToo)
{
    EXPECT_TRUE(control->testScore(dataDir.filePath("Strimbly/my-tune.musicxml")));
    ASSERT_NE(dynamic_cast<StandInPreGame*>(control->currentScreen()), nullptr);
    // The title is the file name without its extension, not the library id.
    EXPECT_EQ(factory()->lastContext->exerciseTitle(), "my-tune");
    EXPECT_NE(factory()->lastContext->song(), nullptr);
    EXPECT_FALSE(control->testScore(dataDir.filePath("missing.musicxml")));
    // Also covers the missing file just above: that failure is reported by the return value,
    // without a message box.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}
