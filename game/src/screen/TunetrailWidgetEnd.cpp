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

bool TunetrailWidget::D::clickWarningDue(int played, int heard)
{
    return played >= 8 && (heard < 4 || float(heard) < 0.3f * float(played));
}

void TunetrailWidget::D::startCongratulations()
{
    m_warnings.setEnabled(false);
    if (m_congratulationsStarted)
        return;
    m_congratulationsStarted = true;
    const ClickDelayStatistics clicks =
        m_module && m_module->gameLogic() ? m_module->gameLogic()->clickStatistics() : ClickDelayStatistics{};
    const GameOptions& options = m_context->options();
    if (clickWarningDue(clicks.clicksPlayed, clicks.clicksHeard) && !options.captureFrames()
        && m_context->noCongratulations() == 0 && options.clickWarning()) {
        auto* warning = new HearkenUI::WarningWidget(m_widget, GameDataPaths::buttonPath(QStringLiteral("metronome.svg")),
            TunetrailWidget::tr("Could not hear the click sounds. Are the loudspeakers on?"), HearkenUI::WarningWidget::Center);
        warning->addContinueButton();
        m_clickWarning = warning;
        // At the time-out the warning goes as at Continue, so that it never covers what follows.
        QTimer::singleShot(10000, warning, [warning] {
            emit warning->finished();
            warning->hide();
            warning->deleteLater();
        });
        QObject::connect(warning, &HearkenUI::WarningWidget::finished, m_widget, [this] { startCongratulations2(); });
        return;
    }
    startCongratulations2();
}

void TunetrailWidget::D::startCongratulations2()
{
    if (m_renderStack.containsType<RenderCongratulations>() || m_listButton)
        return;
    if (GameControlWidget* control = GameControlWidget::findGameControlParent(m_widget))
        m_congratulations->setSoundEffectPlayer(control->soundEffectPlayer());
    auto& container = *m_context->gameplayContainer();
    container.calculateAverageQuality(*m_context->sequence());
    container.setEndTime(Widgetry::TimeStampTimeZone::getCurrentTimeStampTimeZone());
    m_widget->gameRecordReady(m_context);
    Basalt::Trace::info("TunetrailWidget::D::startCongratulations2 # valid: %d", container.interrupted() ? 0 : 1);
    if (container.interrupted() || m_context->noCongratulations() != 0) {
        showEndButtons();
        return;
    }
    m_congratulations->gameFinished();
    QObject::connect(m_congratulations.get(), &RenderCongratulations::timeout, m_widget, [this] { showEndButtons(); });
    m_renderStack.appendObject(m_congratulations);
}

void TunetrailWidget::D::showEndButtons()
{
    if (m_listButton)
        return;
    const int width = m_widget->width();
    auto makeButton = [this](const QString& path) {
        auto* button = new Widgetry::IconButton(path, m_widget, false);
        button->raise();
        button->show();
        return button;
    };
    m_listButton = makeButton(GameDataPaths::buttonPath(ButtonRoleBackToList));
    QObject::connect(m_listButton, &Widgetry::IconButton::clicked, m_widget,
        [this] { m_widget->gameFinished(m_context, FinishToList); });
    m_replayButton = makeButton(GameDataPaths::buttonPath(QStringLiteral("replay.svg")));
    QObject::connect(m_replayButton, &Widgetry::IconButton::clicked, m_widget, [this] {
        std::shared_ptr<GameplayContext> fresh = m_context->copy();
        const GameType type = m_gameType;
        m_context->setReplayFactory([fresh, type](GameControlWidget* control) -> QWidget* {
            auto* game = new TunetrailWidget(type, control);
            if (!game->startGame(fresh)) {
                // The framework goes back to the list with a message.
                delete game;
                return nullptr;
            }
            return game;
        });
        m_widget->gameFinished(m_context, FinishReplay);
    });
    if (m_context->options().accompaniment() == GameOptions::AccompanimentDemo) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("button-background"));
        // At least as high as the buttons of the three-button row, and in that row (upright: in the middle),
        // so that the pair neither shrinks to a dot on a large screen nor covers the congratulations.
        const float e = Widgetry::PixelDimensions::bodyTextHalfFontSizePx();
        const float rowButton = float(std::min(width, m_widget->height())) / 10.0f;
        const float hb = std::max(4.0f * e, 1.2f * rowButton);
        const float wb = 2.5f * hb;
        const float height = float(m_widget->height());
        const float rowY = float(width) < height ? height / 2.0f - hb / 2.0f : height - 1.9f * rowButton;
        frame->setGeometry(int(float(width) / 2.0f - wb / 2.0f), int(rowY), int(wb), int(hb));
        auto* layout = new QHBoxLayout(frame);
        layout->addStretch(20);
        layout->addWidget(m_listButton, 50);
        layout->addStretch(10);
        layout->addWidget(m_replayButton, 50);
        layout->addStretch(20);
        frame->setParent(m_widget);
        frame->show();
        frame->raise();
    } else {
        m_nextButton = makeButton(GameDataPaths::buttonPath(ButtonRoleNext));
        QObject::connect(m_nextButton, &Widgetry::IconButton::clicked, m_widget,
            [this] { m_widget->gameFinished(m_context, FinishNext); });
    }
    m_renderStack.eraseObject(m_pitch);
    updateLayout();
}

void TunetrailWidget::D::makeCaptureDirectory()
{
    const QString name = QStringLiteral("korvale-gameplay-capture-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh-mm-ss")) + QLatin1Char('-')
        + QString::fromUtf8(m_context->instrument().c_str());
    m_captureDirectory = name;
    if (QDir().mkpath(name))
        Basalt::Trace::info("TunetrailWidget::D::startGame # Starting video frame capture into %s", qPrintable(name));
    else
        Basalt::Trace::error("TunetrailWidget::D::startGame # Could not create frame capture dir %s", qPrintable(name));
}

void TunetrailWidget::D::captureFramesUpdate()
{
    // Switched on after the start: the directory is made now, so no frame goes to the root.
    if (m_captureDirectory.isEmpty() && m_context)
        makeCaptureDirectory();
    if (m_fifo) {
        m_changes.clear();
        m_fifo->takeAllChanges(m_changes);
        m_pendingChanges.insert(m_pendingChanges.end(), m_changes.begin(), m_changes.end());
        m_changes.clear();
    }
    const double step = 1.0 / m_captureFrameRate;
    const double t = m_captureTime + step;
    if (m_pendingChanges.empty())
        return;
    size_t taken = 0;
    while (taken < m_pendingChanges.size() && t >= m_pendingChanges[taken]->time())
        deliver(m_pendingChanges[taken++]);
    m_pendingChanges.erase(m_pendingChanges.begin(), m_pendingChanges.begin() + std::ptrdiff_t(taken));
    if (m_pendingChanges.empty())
        return;
    m_renderStack.update(float(step));
    m_captureTime = t;
    m_widget->repaint();
    // A pixmap belongs to the GUI thread: the saving task gets the picture as an image.
    const QImage frame = m_widget->grab(QRect(0, 0, -1, -1)).toImage();
    const QString fileName = m_captureDirectory + QString::asprintf("/frame-%.5d.jpg", m_captureFrameNumber);
    const int number = m_captureFrameNumber;
    ++m_captureFrameNumber;
    Basalt::SingleShotTask::run([frame, fileName, number] {
        (void)frame.save(fileName, nullptr, 95);
        if (number % 100 == 0)
            Basalt::Trace::info("Stored capture frame %d in %s", number, qPrintable(fileName));
    });
}

} // namespace Tunetrail
