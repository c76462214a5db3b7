// The end of a game (the click warning, the record, the congratulations, the end buttons) and the
// recording of a game as numbered frames.

#include <Tunetrail/TunetrailWidget_D.h>

#include <Tunetrail/GameLogicModule.h>
#include <Tunetrail/TunetrailLogic.h>

#include <Basalt/SingleShotTask.h>
#include <Basalt/Trace.h>
#include <HearkenUI/WarningWidget.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateCountdown.h>
#include <Playfield/GameStateHeartbeat.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/RenderCongratulations.h>
#include <Playfield/RenderPitch.h>
#include <Widgetry/IconButton.h>
#include <Widgetry/PixelDimensions.h>
#include <Widgetry/TimeStampTimeZone.h>

#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>

#include <algorithm>

using namespace Playfield;

namespace Tunetrail {

namespace {

// Heartbeats carry the wall-clock time and countdowns the count-in's: they go when they reach the
// front of the queue, so that they never hold back the changes behind them.
bool pacedBySongClock(const GameStateChange& change)
{
    return !dynamic_cast<const GameStateHeartbeat*>(&change) && !dynamic_cast<const GameStateCountdown*>(&change);
}

} // namespace

// Needs at least 8 played clicks to judge. Then fewer than 4 heard, or less than 30%, is too few:
// 8 played and 3 heard is due, 20 and 5 is due because 5 is below 6, and 20 and 7 is not.
bool TunetrailWidget::D::clickWarningDue(int played, int heard)
{
    return played >= 8 && (heard < 4 || float(heard) < 0.3f * float(played));
}

// The flag lets the end sequence begin once, however often this is called. It leads to
// startCongratulations2 either directly or after the click warning has finished.
void TunetrailWidget::D::startCongratulations()
{
    warnings.setEnabled(false);
    if (congratulationsStarted)
        return;
    congratulationsStarted = true;
    const ClickDelayStatistics clicks
        = module && module->gameLogic() ? module->gameLogic()->clickStatistics() : ClickDelayStatistics{};
    const GameOptions& options = gameplayContext->options();
    // The warning is left out while frames are captured, so it does not end up in the pictures,
    // and also where congratulations are not wanted or the option is off.
    if (clickWarningDue(clicks.clicksPlayed, clicks.clicksHeard) && !options.captureFrames()
        && gameplayContext->noCongratulations() == 0 && options.clickWarning()) {
        auto* warning
            = new HearkenUI::WarningWidget(widget, GameDataPaths::buttonPath(QStringLiteral("metronome.svg")),
                TunetrailWidget::tr("Could not hear the click sounds. Are the loudspeakers on?"),
                HearkenUI::WarningWidget::Center);
        warning->addContinueButton();
        clickWarning = warning;
        // At the time-out the warning goes as at Continue, so that it never covers what follows.
        QTimer::singleShot(10000, warning, [warning] {
            // The signal runs startCongratulations2 at once, through the connection made below.
            // The timer has the warning as its context, so it does not fire once the warning has
            // been deleted.
            emit warning->finished();
            warning->hide();
            warning->deleteLater();
        });
        QObject::connect(warning, &HearkenUI::WarningWidget::finished, widget, [this] { startCongratulations2(); });
        return;
    }
    startCongratulations2();
}

void TunetrailWidget::D::startCongratulations2()
{
    // The warning can finish twice, by its button and by the time-out. After the first pass either
    // the congratulations are on the stack or the end buttons exist, so a second one stops here.
    if (renderStack.containsType<RenderCongratulations>() || listButton)
        return;
    if (GameControlWidget* control = GameControlWidget::findGameControlParent(widget))
        congratulations->setSoundEffectPlayer(control->soundEffectPlayer());
    auto& container = *gameplayContext->gameplayContainer();
    // Quality and end time are filled in before gameRecordReady, so that the record is handed over
    // complete.
    container.calculateAverageQuality(*gameplayContext->sequence());
    container.setEndTime(Widgetry::TimeStampTimeZone::getCurrentTimeStampTimeZone());
    widget->gameRecordReady(gameplayContext);
    Basalt::Trace::info("TunetrailWidget::D::startCongratulations2 # valid: %d", container.interrupted() ? 0 : 1);
    // An interrupted game, or one without congratulations, goes straight to the buttons. Otherwise
    // they wait for the timeout signal of the congratulations.
    if (container.interrupted() || gameplayContext->noCongratulations() != 0) {
        showEndButtons();
        return;
    }
    congratulations->gameFinished();
    QObject::connect(congratulations.get(), &RenderCongratulations::timeout, widget, [this] { showEndButtons(); });
    renderStack.appendObject(congratulations);
}

void TunetrailWidget::D::showEndButtons()
{
    // The list button doubles as the mark that the buttons were made, so it is created first of
    // all.
    if (listButton)
        return;
    const int width = widget->width();
    auto makeButton = [this](const QString& path) {
        auto* button = new Widgetry::IconButton(path, widget, false);
        button->raise();
        button->show();
        return button;
    };
    listButton = makeButton(GameDataPaths::buttonPath(ButtonRoleBackToList));
    QObject::connect(listButton, &Widgetry::IconButton::clicked, widget,
        [this] { widget->gameFinished(gameplayContext, FinishToList); });
    replayButton = makeButton(GameDataPaths::buttonPath(QStringLiteral("replay.svg")));
    QObject::connect(replayButton, &Widgetry::IconButton::clicked, widget, [this] {
        // The replay factory can run after this widget has gone. It therefore holds a copy of the
        // context and the game type by value, and nothing that points back here.
        std::shared_ptr<GameplayContext> fresh = gameplayContext->copy();
        const GameType type = gameType;
        gameplayContext->setReplayFactory([fresh, type](GameControlWidget* control) -> QWidget* {
            auto* game = new TunetrailWidget(type, control);
            if (!game->startGame(fresh)) {
                // The framework goes back to the list with a message.
                delete game;
                return nullptr;
            }
            return game;
        });
        widget->gameFinished(gameplayContext, FinishReplay);
    });
    if (gameplayContext->options().accompaniment() == GameOptions::AccompanimentDemo) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("button-background"));
        // At least as high as the buttons of the three-button row, and in that row (upright: in the middle),
        // so that the pair neither shrinks to a dot on a large screen nor covers the congratulations.
        const float e = Widgetry::PixelDimensions::bodyTextHalfFontSizePx();
        // On 1920 by 1080 this is 108. Unless the text is large, the frame is then 129.6 high and
        // 324 wide, with its top at 1080 - 205.2 = 874.8.
        const float rowButton = float(std::min(width, widget->height())) / 10.0f;
        const float hb = std::max(4.0f * e, 1.2f * rowButton);
        const float wb = 2.5f * hb;
        const float height = float(widget->height());
        const float rowY = float(width) < height ? height / 2.0f - hb / 2.0f : height - 1.9f * rowButton;
        frame->setGeometry(int(float(width) / 2.0f - wb / 2.0f), int(rowY), int(wb), int(hb));
        auto* layout = new QHBoxLayout(frame);
        layout->addStretch(20);
        // Adding a button to the layout makes it a child of the frame, so it moves and shows
        // together with it.
        layout->addWidget(listButton, 50);
        layout->addStretch(10);
        layout->addWidget(replayButton, 50);
        layout->addStretch(20);
        frame->setParent(widget);
        // Comes after setParent, since Qt hides a widget whose parent changes.
        frame->show();
        frame->raise();
    } else {
        nextButton = makeButton(GameDataPaths::buttonPath(ButtonRoleNext));
        QObject::connect(nextButton, &Widgetry::IconButton::clicked, widget,
            [this] { widget->gameFinished(gameplayContext, FinishNext); });
    }
    renderStack.eraseObject(pitch);
    // Runs last, when all the button pointers are set, because makeButton gives the buttons no
    // position.
    updateLayout();
}

void TunetrailWidget::D::makeCaptureDirectory()
{
    const QString name = QStringLiteral("korvale-gameplay-capture-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh-mm-ss")) + QLatin1Char('-')
        + QString::fromUtf8(gameplayContext->instrument().c_str());
    // Kept even if the directory cannot be made: an empty name would make captureFramesUpdate try
    // again at each call. The path is relative to the working directory.
    captureDirectory = name;
    if (QDir().mkpath(name))
        Basalt::Trace::info("TunetrailWidget::D::startGame # Starting video frame capture into %s", qPrintable(name));
    else
        Basalt::Trace::error("TunetrailWidget::D::startGame # Could not create frame capture dir %s", qPrintable(name));
}

// Paints by a clock of its own that moves one fixed step per stored frame, so slow painting or
// saving does not skip song time. With a step of 0.04 at time 1.00, changes at 1.01 and 1.03 are
// delivered, one at 1.07 stays queued, and the frame shows 1.04.
void TunetrailWidget::D::captureFramesUpdate()
{
    // Switched on after the start: the directory is made now, so no frame goes to the root.
    if (captureDirectory.isEmpty() && gameplayContext)
        makeCaptureDirectory();
    if (fifo) {
        changes.clear();
        fifo->takeAllChanges(changes);
        // New changes go behind those left from earlier calls, which keeps them in the order they
        // came from the fifo.
        pendingChanges.insert(pendingChanges.end(), changes.begin(), changes.end());
        changes.clear();
    }
    const double step = 1.0 / captureFrameRate;
    const double t = captureTime + step;
    if (pendingChanges.empty())
        return;
    size_t taken = 0;
    // Stops at the first change that the song clock has not reached, so nothing behind it is
    // delivered early.
    while (taken < pendingChanges.size()
        && (!pacedBySongClock(*pendingChanges[taken]) || t >= pendingChanges[taken]->time()))
        deliver(pendingChanges[taken++]);
    pendingChanges.erase(pendingChanges.begin(), pendingChanges.begin() + std::ptrdiff_t(taken));
    // With nothing left in the queue, more changes up to this time may still be on their way. No
    // frame is taken and the clock stays, so the next call tries the same time again.
    if (pendingChanges.empty())
        return;
    renderStack.update(float(step));
    captureTime = t;
    widget->repaint();
    // A pixmap belongs to the GUI thread: the saving task gets the picture as an image.
    const QImage frame = widget->grab(QRect(0, 0, -1, -1)).toImage();
    const QString fileName = captureDirectory + QString::asprintf("/frame-%.5d.jpg", captureFrameNumber);
    // The name and number are copied before the counter moves on, because the task may run when
    // later frames have already been taken.
    const int number = captureFrameNumber;
    ++captureFrameNumber;
    Basalt::SingleShotTask::run([frame, fileName, number] {
        (void)frame.save(fileName, nullptr, 95);
        // One message per hundred frames keeps the trace short.
        if (number % 100 == 0)
            Basalt::Trace::info("Stored capture frame %d in %s", number, qPrintable(fileName));
    });
}

} // namespace Tunetrail
