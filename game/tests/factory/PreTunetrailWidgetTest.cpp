// The pre-game dialog: the accompaniment and tempo choices, where its labels go, and Play.

#include <Tunetrail/PreTunetrailWidget.h>
#include <Tunetrail/TunetrailWidget.h>

#include "../logic/GameTestSupport.h"

#include <Audioweave/DSPNetwork.h>
#include <KorvTest/TraceCapture.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameWidget.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/RenderText.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Widgetry/IconButton.h>
#include <Widgetry/KorvMessageBox.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Playfield;
using Basalt::Trace;
using FactoryTest::waitFor;
using Tunetrail::PreTunetrailWidget;
using Widgetry::IconButton;

namespace {

std::shared_ptr<GameplayContext> bundledContext(const char* name)
{
    Scorebase::MusicXMLParser parser;
    auto context = std::make_shared<GameplayContext>();
    if (parser.parseFile(QStringLiteral(KORV_SCORES_DIR "/") + name, Scorebase::MusicXMLParser::Params()))
        context->setSong(parser.asSong(), true);
    context->setExerciseTitle(QString::fromLatin1(name).section('.', 0, 0));
    context->options().setAccompaniment(GameOptions::AccompanimentMetronome);
    return context;
}

// Reads the choice off the button's style class, so the tests can compare what the button shows
// with what the options hold.
bool selected(const IconButton* button)
{
    return button->cssClass() == QLatin1String("selected");
}

// A shown dialog of the given size, laid out and painted once.
std::unique_ptr<PreTunetrailWidget> shownDialog(std::shared_ptr<GameplayContext> context, QSize size)
{
    auto dialog = std::make_unique<PreTunetrailWidget>(std::move(context), nullptr);
    dialog->resize(size);
    dialog->dialogPrepare();
    dialog->show();
    QCoreApplication::processEvents();
    // Renders the dialog at once, so its paint code has run before a test reads the labels.
    dialog->grab();
    return dialog;
}

void save(QWidget& widget, const char* name)
{
    widget.grab().save(QDir::current().filePath(name));
}

} // namespace

TEST(PreTunetrailWidget, aSteadySongOffersTheAccompanimentOnly)
{
    auto context = bundledContext("violin-melody.musicxml");
    ASSERT_FALSE(context->song()->timing()->hasTempoChanges());
    auto dialog = shownDialog(context, QSize(1200, 700));
    save(*dialog, "pre-game-steady.png");

    ASSERT_NE(dialog->metronomeButton(), nullptr);
    ASSERT_NE(dialog->pianoButton(), nullptr);
    EXPECT_EQ(dialog->withTempoChangesButton(), nullptr);
    EXPECT_EQ(dialog->withoutTempoChangesButton(), nullptr);
    // With no tempo buttons there is no tempo label either, which the id shows as -1.
    EXPECT_EQ(dialog->tempoLabelId(), -1);
    const RenderText::Item* label = dialog->labels()->item(dialog->backgroundLabelId());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "BACKGROUND");
    EXPECT_EQ(dialog->labels()->count(), 1);

    const QRect metronome = dialog->metronomeButton()->geometry();
    // The pair is centred: 360 pixels are free on the left, and 660 + 180 = 840 leaves 360 of 1200
    // on the right.
    EXPECT_EQ(metronome, QRect(360, 70, 180, 175));
    EXPECT_EQ(dialog->pianoButton()->geometry(), QRect(660, 70, 180, 175));
    // Over the pair of buttons, widened by a fifth of their span on each side.
    EXPECT_TRUE(label->pixelPlaced);
    EXPECT_EQ(label->layout, 1);
    // QRect::right() is the last pixel, 660 + 180 - 1 = 839, so the span is 479. The label then
    // starts at 360 - 95.8 = 264.2 and is 670.6 wide; in height it runs from 21 to 70, ending
    // where the buttons begin.
    const double span = dialog->pianoButton()->geometry().right() - metronome.left();
    EXPECT_DOUBLE_EQ(label->rect.x(), metronome.left() - 0.2 * span);
    EXPECT_DOUBLE_EQ(label->rect.width(), 1.4 * span);
    EXPECT_DOUBLE_EQ(label->rect.y(), 0.3 * 70);
    EXPECT_DOUBLE_EQ(label->rect.height(), 0.7 * 70);
}

TEST(PreTunetrailWidget, eachPressFlipsAnAccompanimentAndItsCheckMark)
{
    auto context = bundledContext("violin-melody.musicxml");
    auto dialog = shownDialog(context, QSize(1200, 700));
    const GameOptions& options = context->options();
    IconButton* metronome = dialog->metronomeButton();
    IconButton* piano = dialog->pianoButton();
    ASSERT_TRUE(selected(metronome));
    EXPECT_TRUE(dialog->metronomeCheck()->isVisible());
    EXPECT_FALSE(selected(piano));
    EXPECT_FALSE(dialog->pianoCheck()->isVisible());
    EXPECT_EQ(dialog->metronomeCheck()->parentWidget(), metronome) << "the check mark lives on its button";

    struct Press
    {
        IconButton* button;
        int accompaniment;
    };
    // The presses build on one another, starting from the metronome alone, and the number is the
    // state after the press. The last two click the check marks, which must act like the buttons
    // they lie on.
    const Press presses[] = {
        {metronome, 0},
        {metronome, GameOptions::AccompanimentMetronome},
        {piano, GameOptions::AccompanimentMetronome | GameOptions::AccompanimentPiano},
        {dialog->pianoCheck(), GameOptions::AccompanimentMetronome},
        {dialog->metronomeCheck(), 0},
    };
    for (const Press& press : presses) {
        press.button->click();
        EXPECT_EQ(options.accompaniment(), press.accompaniment);
        EXPECT_EQ(selected(metronome), options.hasAccompaniment(GameOptions::AccompanimentMetronome));
        EXPECT_EQ(dialog->metronomeCheck()->isVisible(), selected(metronome));
        EXPECT_EQ(selected(piano), options.hasAccompaniment(GameOptions::AccompanimentPiano));
        EXPECT_EQ(dialog->pianoCheck()->isVisible(), selected(piano));
    }
}

TEST(PreTunetrailWidget, aSongWithTempoChangesOffersExactlyOneTempoChoice)
{
    auto context = bundledContext("flute-repeats.musicxml");
    ASSERT_TRUE(context->song()->timing()->hasTempoChanges());
    context->options().setAccompaniment(GameOptions::AccompanimentMetronome | GameOptions::AccompanimentPiano);
    auto dialog = shownDialog(context, QSize(1200, 700));
    IconButton* with = dialog->withTempoChangesButton();
    IconButton* without = dialog->withoutTempoChangesButton();
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(dialog->metronomeButton()->geometry(), QRect(180, 105, 120, 140));
    EXPECT_EQ(without->geometry(), QRect(720, 105, 180, 140));
    EXPECT_EQ(with->geometry(), QRect(936, 105, 180, 140));

    // Checks options, styles and check marks together, so that neither both buttons nor none can
    // pass as chosen.
    const auto oneChosen = [&](bool removed) {
        EXPECT_EQ(context->options().removeTempoChanges(), removed);
        EXPECT_NE(selected(with), selected(without));
        EXPECT_EQ(selected(without), removed);
        EXPECT_EQ(dialog->withoutTempoChangesCheck()->isVisible(), removed);
        EXPECT_EQ(dialog->withTempoChangesCheck()->isVisible(), !removed);
    };
    oneChosen(false);
    save(*dialog, "pre-game-tempo-changes.png");
    without->click();
    oneChosen(true);
    // Unlike the accompaniment buttons, the chosen tempo button is not cleared by another press;
    // the same goes for its check mark.
    without->click();
    oneChosen(true);
    dialog->withoutTempoChangesCheck()->click();
    oneChosen(true);
    with->click();
    oneChosen(false);

    dialog->grab();
    const RenderText::Item* tempo = dialog->labels()->item(dialog->tempoLabelId());
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->text, "TEMPO");
    EXPECT_DOUBLE_EQ(tempo->rect.x(), without->geometry().left());
    // Again the last pixel: 936 + 180 - 1 = 1115, so the label runs from 720 to 1115 over both
    // buttons.
    EXPECT_DOUBLE_EQ(tempo->rect.right(), with->geometry().right());
    EXPECT_TRUE(tempo->pixelPlaced);
}

TEST(PreTunetrailWidget, theInitialTempoChoiceFollowsTheOptions)
{
    auto context = bundledContext("flute-repeats.musicxml");
    // Set before the dialog is made, because the buttons take their first state from the options.
    context->options().setRemoveTempoChanges(true);
    auto dialog = shownDialog(context, QSize(1000, 600));
    EXPECT_TRUE(selected(dialog->withoutTempoChangesButton()));
    EXPECT_FALSE(selected(dialog->withTempoChangesButton()));
}

TEST(PreTunetrailWidget, labelsOfALowDialogSitAsIfTheButtonsWereAtFifty)
{
    auto dialog = shownDialog(bundledContext("violin-melody.musicxml"), QSize(800, 300));
    // The labels use 50 in place of the smaller button top: 0.3 * 50 = 15 and 0.7 * 50 = 35.
    ASSERT_LT(dialog->metronomeButton()->geometry().top(), 50);
    const RenderText::Item* label = dialog->labels()->item(dialog->backgroundLabelId());
    ASSERT_NE(label, nullptr);
    EXPECT_DOUBLE_EQ(label->rect.y(), 15.0);
    EXPECT_DOUBLE_EQ(label->rect.height(), 35.0);
}

TEST(PreTunetrailWidget, firstTempoIsTheTracksFirstTempoEvent)
{
    auto steady = GameTest::makeContext(GameTest::makeSong({{0, 0.0f, 4.0f, 69}}, 1));
    PreTunetrailWidget plain(steady, nullptr);
    EXPECT_EQ(plain.firstTempo(), nullptr) << "a track without tempo events";

    auto scored = bundledContext("flute-repeats.musicxml");
    PreTunetrailWidget dialog(scored, nullptr);
    const auto tempos = scored->sequence()->eventsByType<Scorebase::TempoSequenceEvent>();
    if (tempos.empty())
        EXPECT_EQ(dialog.firstTempo(), nullptr);
    else
        EXPECT_EQ(dialog.firstTempo(), tempos.front());
}

TEST(PreTunetrailWidget, describesItselfToTheFlow)
{
    auto context = bundledContext("violin-melody.musicxml");
    PreTunetrailWidget dialog(context, nullptr);
    EXPECT_EQ(dialog.dialogType().toByteArray(), "PreTunetrailWidget");
    EXPECT_EQ(dialog.dialogCoverage(), Dialog::CoverageBelowTopBar);
    EXPECT_EQ(dialog.dialogTopBarText(), "violin-melody");
    EXPECT_EQ(dialog.metronomeButton(), nullptr) << "no buttons before the dialog is prepared";

    // Piano is set before the request and cleared after it, so the value found below dates the
    // copy.
    context->options().setAccompaniment(GameOptions::AccompanimentPiano);
    const Dialog::Recreate recreate = dialog.dialogRecreate();
    ASSERT_TRUE(recreate);
    context->options().setAccompaniment(0);
    std::unique_ptr<QWidget> again(recreate(nullptr));
    auto* recreated = dynamic_cast<PreTunetrailWidget*>(again.get());
    ASSERT_NE(recreated, nullptr);
    EXPECT_NE(recreated->context(), context) << "a copy of the context";
    EXPECT_EQ(recreated->context()->options().accompaniment(), GameOptions::AccompanimentPiano)
        << "the copy was taken when the flow asked for the recreate function";
}

TEST(PreTunetrailWidget, playWithoutAFrameDoesNothing)
{
    // Without a frame around the dialog nothing can host a game: the press is traced, but no start
    // is left pending.
    PreTunetrailWidget dialog(bundledContext("violin-melody.musicxml"), nullptr);
    KorvTest::TraceCapture traces;
    dialog.playPressed();
    EXPECT_FALSE(dialog.isStartPending());
    EXPECT_EQ(traces.count(Trace::Info, "PreTunetrailWidget::playPressed"), 1);
    EXPECT_EQ(traces.countAtLeast(Trace::Warning), 0);
}

class HostedDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before the frame starts the audio.
        qputenv("KORVALE_AUDIO_DRIVER", "offline");
        // Answers message boxes at once, so none waits for a user, and keeps their text. The
        // lambda captures this, which is why TearDown removes it before the fixture goes.
        Widgetry::KorvMessageBox::setResponder([this](int, const QString& text) {
            messages.append(text);
            return QMessageBox::Ok;
        });
        ASSERT_TRUE(dataDir.isValid());
        GameDataPaths::setApplicationDataRoot(dataDir.filePath("app"));
        GameDataPaths::setUserDataRoot(dataDir.filePath("user-data"));
        GameDataPaths::setUserScoresRoot(dataDir.filePath("scores"));
        control = std::make_unique<GameControlWidget>(nullptr, nullptr, nullptr, QString());
        control->resize(1200, 800);
        control->show();
        // No unique_ptr here: showScreen makes the frame the dialog's parent, and the frame
        // deletes it in TearDown.
        dialog = new PreTunetrailWidget(bundledContext("violin-melody.musicxml"), nullptr);
        control->showScreen(dialog);
    }

    void TearDown() override
    {
        // The frame goes first, and with it the dialog and any game, so they are gone before the
        // driver stops.
        control.reset();
        // The frame started the audio; it must not outlive the test.
        Audioweave::DSPNetwork::instance()->stopDriver();
        Widgetry::KorvMessageBox::setResponder({});
    }

    // Counts children at any depth, including one whose deferred delete has not been carried out
    // yet.
    int gamesMade() const { return static_cast<int>(control->findChildren<Tunetrail::TunetrailWidget*>().size()); }

    QTemporaryDir dataDir;
    QStringList messages;
    // Captures from the fixture's construction on, so what SetUp causes is counted too.
    KorvTest::TraceCapture traces;
    std::unique_ptr<GameControlWidget> control;
    PreTunetrailWidget* dialog = nullptr;
};

TEST_F(HostedDialog, theFrameFillsTheChoicesBeforeTheDialogShows)
{
    EXPECT_EQ(dialog->parentWidget(), control.get());
    GameOptions filled;
    control->fillGameOptions(filled);
    EXPECT_EQ(dialog->context()->options().accompaniment(), filled.accompaniment());
    EXPECT_TRUE(selected(dialog->metronomeButton()));
    EXPECT_TRUE(selected(dialog->pianoButton()));
    EXPECT_EQ(traces.count(Trace::Info, "PreTunetrailWidget::updateAccompanimentSelection # 5"), 1);
}

TEST_F(HostedDialog, aDoublePressMakesOneGame)
{
    dialog->playButton()->click();
    EXPECT_TRUE(dialog->isStartPending());
    // Arrives while the first press is still waiting for audio, so it must not start a second
    // game.
    dialog->playButton()->click();
    EXPECT_EQ(gamesMade(), 0) << "the game is made once audio runs";
    ASSERT_TRUE(waitFor([&] { return gamesMade() > 0; }, 5000));
    // The condition is never true, so the 50 ms run out in full and give a wrong second game time
    // to appear.
    waitFor([] { return false; }, 50);
    EXPECT_EQ(gamesMade(), 1);
    EXPECT_EQ(control->currentScreen(), control->findChild<Tunetrail::TunetrailWidget*>()) << "handed to the flow";
}

TEST_F(HostedDialog, aDialogGoneBeforeAudioRunsMakesNoGame)
{
    // The start is still pending when the dialog goes, so whatever comes once audio runs must not
    // use it. Deleting it directly also takes it out of the frame.
    dialog->playPressed();
    delete dialog;
    waitFor([] { return false; }, 100);
    EXPECT_EQ(gamesMade(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HostedDialog, aGameThatCannotStartIsDroppedAndTheDialogStays)
{
    dialog->context()->options().setTiming(7);
    dialog->playButton()->click();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }, 5000));
    // The failed game is removed by a deferred delete, which must be carried out before the games
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(messages, QStringList{"Something went wrong, sorry."});
    EXPECT_EQ(traces.count(Trace::Error, "PreTunetrailWidget::playPressed # start failed"), 1);
    EXPECT_EQ(gamesMade(), 0) << "the failed game is deleted";
    EXPECT_EQ(control->currentScreen(), dialog);
    EXPECT_FALSE(dialog->isStartPending()) << "Play can be pressed again";
}
