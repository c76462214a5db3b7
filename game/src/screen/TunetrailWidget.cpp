/*
 * Hosts a game in a widget. The public methods mostly forward to the private part, whose startGame
 * checks the options, lays the song out as notation or as a cave, collects the objects to paint,
 * starts the frame timer and hands the game logic to the audio network. Logic and widget are
 * joined by a fifo of state changes, made before the logic. The network answers later, so a
 * refusal is reported after startGame has returned true, and a shared token tells that late answer
 * whether the widget still exists.
 */
#include <Tunetrail/TunetrailWidget.h>
#include <Tunetrail/TunetrailWidget_D.h>

#include <Tunetrail/GameLogicModule.h>
#include <Tunetrail/TunetrailLogic.h>

#include <Audioweave/DSPNetwork.h>
#include <Basalt/InvokeInMainThread.h>
#include <Basalt/Trace.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/PitchToPixelLinear.h>
#include <Playfield/PlayCountdown.h>
#include <Playfield/RenderCongratulations.h>
#include <Playfield/RenderCountdown.h>
#include <Playfield/RenderMelody.h>
#include <Playfield/RenderNotation.h>
#include <Playfield/RenderPitch.h>
#include <Playfield/RenderPoints.h>
#include <Playfield/UIColors.h>
#include <Scorebase/SequenceSpacing.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Widgetry/IconButton.h>
#include <Widgetry/KorvMessageBox.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

using namespace Playfield;

namespace Tunetrail {

TunetrailWidget::TunetrailWidget(GameType gameType, QWidget* parent)
    : GameWidget(parent)
    , d(nullptr)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt then no longer clears the background before a paint event, so painting has to cover the
    // whole widget, or old pixels stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    d = new D(gameType, this);
}

// The private part is deleted here, while the GameWidget base and the child widgets still exist,
// because its destructor calls the widget and deletes a child.
TunetrailWidget::~TunetrailWidget()
{
    delete d;
}

bool TunetrailWidget::startGame(std::shared_ptr<GameplayContext> context)
{
    return d->startGame(std::move(context));
}

void TunetrailWidget::stopGame()
{
    if (d->module)
        Audioweave::DSPNetwork::markDone(d->module);
}

// Null until startGame has made the module, which happens near its end, so callers have to test
// the result.
std::shared_ptr<TunetrailLogic> TunetrailWidget::gameLogic() const
{
    return d->module ? d->module->gameLogic() : nullptr;
}

std::shared_ptr<GameLogicModule> TunetrailWidget::gameLogicModule() const
{
    return d->module;
}

int TunetrailWidget::pitchEventCount() const
{
    return d->pitchEventCount;
}

void TunetrailWidget::setCaptureFrameSequence(bool capture)
{
    d->capture = capture;
}

// The interrupted mark is set before gameFinished, so whoever handles the end already finds it in
// the container. Before a game has taken its context there is nothing to leave, and the call does
// nothing.
void TunetrailWidget::interruptAndBack()
{
    if (!d->gameplayContext)
        return;
    d->gameplayContext->gameplayContainer()->setInterrupted(true);
    gameFinished(d->gameplayContext, FinishInterrupted);
}

QString TunetrailWidget::renderOptionToString(RenderOption option)
{
    return option == RenderCave ? QStringLiteral("cave") : QStringLiteral("notation");
}

// Matches the exact lower-case words that renderOptionToString writes. Other text, an empty one
// included, falls back to notation instead of failing.
TunetrailWidget::RenderOption TunetrailWidget::stringToRenderOption(const QString& text)
{
    if (text == QLatin1String("notation"))
        return RenderNotation;
    if (text == QLatin1String("cave"))
        return RenderCave;
    return RenderNotation;
}

DialogTypeId TunetrailWidget::dialogType() const
{
    return DialogTypeId("TunetrailWidget");
}

Dialog::Recreate TunetrailWidget::dialogRecreate() const
{
    return {};
}

// The event is not read, which lets mouseMoveEvent pass its own event on to this method.
void TunetrailWidget::mousePressEvent(QMouseEvent*)
{
    d->lastPointerTime = Basalt::TimeStamp::currentTime();
    if (d->backButton)
        d->backButton->show();
}

void TunetrailWidget::mouseMoveEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void TunetrailWidget::keyPressEvent(QKeyEvent* event)
{
    // Shift and Right stop here: the private part gets them, the base class does not. Other keys
    // go to both.
    if (event->key() == Qt::Key_Right && (event->modifiers() & Qt::ShiftModifier)) {
        d->keyPressed(event->key(), event->modifiers());
        return;
    }
    // The framework's own keys (Escape and the like) keep working during a game.
    d->keyPressed(event->key(), event->modifiers());
    GameWidget::keyPressEvent(event);
}

void TunetrailWidget::paintEvent(QPaintEvent*)
{
    d->paintEvent();
}

void TunetrailWidget::resizeEvent(QResizeEvent*)
{
    d->updateLayout();
    d->warnings.updateLayout();
}

void TunetrailWidget::countDownReady()
{
    d->countDownReady();
}

void TunetrailWidget::levelReady()
{
    d->levelReady();
}

// ---- private part: construction and start ----

TunetrailWidget::D::D(GameType type, TunetrailWidget* owner)
    : widget(owner)
    , alive(std::make_shared<TunetrailWidget*>(owner))
    , gameType(type)
    , warnings(GameDataPaths::buttonPath(QStringLiteral("loudspeaker.svg")),
          GameDataPaths::buttonPath(QStringLiteral("microphone.svg")), HearkenUI::WarningWidget::TopRight, owner)
{
    backButton = new Widgetry::IconButton(GameDataPaths::buttonPath(QStringLiteral("back.svg")), owner, false);
    // The timers are members of this part and end with it, so their lambdas cannot run on a
    // deleted object. The widget as context also ties the connections to its lifetime.
    QObject::connect(&frameTimer, &QTimer::timeout, owner, [this] { updateFrame(); });
    QObject::connect(backButton, &Widgetry::IconButton::clicked, owner, &TunetrailWidget::interruptAndBack);
    backButton->raise();
    backButton->hide();
    QObject::connect(&hideTimer, &QTimer::timeout, owner, [this] { checkBackButton(); });
    hideTimer.start(500);
    updateLayout();
}

// The module is marked done before anything else is taken down. The capture report comes while the
// widget can still be called, and the timers stop before the token is cleared.
TunetrailWidget::D::~D()
{
    if (module)
        Audioweave::DSPNetwork::markDone(module);
    // The counter holds the number for the next frame, hence the minus one. The pattern passed on
    // has to match the file names that captureFramesUpdate builds, such as frame-00012.jpg.
    if (capture) {
        Basalt::Trace::info(
            "Stored %d frames into directory %s", captureFrameNumber - 1, qPrintable(captureDirectory));
        widget->screenCaptureFinished(captureDirectory, QStringLiteral("frame-%05d.jpg"));
    }
    // Its signals reach this part: it goes before this part does, not with the widget's children.
    delete clickWarning.data();
    frameTimer.stop();
    hideTimer.stop();
    *alive = nullptr;
}

// Rates outside 20 to 240, NaN included, count as 60, and higher rates are held to 60. So 144 Hz
// and an unknown rate of 0 both give 17 ms, 50 Hz gives 20 ms and 20 Hz gives 50 ms.
int TunetrailWidget::D::frameIntervalMs(double refreshRate)
{
    double r = refreshRate;
    if (!(r >= 20.0 && r <= 240.0))
        r = 60.0;
    return int(std::roundf(1000.0f / float(std::min(60.0, r))));
}

// Keeps the value between 0.7 and a limit that ricochets or trills halve. A smallest distance of 4
// gives 2, or 1 with them; 0.25 gives 0.7 either way.
float TunetrailWidget::D::linearShortestSixteenths(float smallest, bool ricochetsOrTrills)
{
    const float limit = ricochetsOrTrills ? 1.0f : 2.0f;
    return std::max(0.7f, std::min(limit, smallest));
}

// Speeds up to 300 stay as they are. Above that the factor brings them back to 300, so 400 gives
// 0.75, but it never falls below 0.65: 600 gives 0.65, not 0.5.
float TunetrailWidget::D::scrollZoom(float fastestSpeed)
{
    if (!(fastestSpeed > 300.0f))
        return 1.0f;
    return std::max(0.65f, 300.0f / fastestSpeed);
}

namespace {

// The notation and the spacing must use the same two widths, so this runs again after a zoom. The
// logarithm base and the barline centring are set once by the caller.
void traceAndCopySpacing(const RenderNotation::Params& params, Scorebase::SequenceSpacing::Params& spacing)
{
    spacing.noteWidthUnits = params.noteWidthUnit;
    spacing.sixteenthPixels = params.pixelsPerSixteenth;
}

} // namespace

// Returns false for a missing song, an unknown timing or matcher type, a notation that cannot be
// laid out, or a song without notes. True means that the game is set up, not that the audio
// network has accepted its module.
bool TunetrailWidget::D::startGame(std::shared_ptr<GameplayContext> context)
{
    if (!context || !context->song() || !context->sequence() || !context->timing()) {
        Basalt::Trace::error("TunetrailWidget::D::startGame # No song to play");
        return false;
    }
    GameOptions& options = context->options();
    if (options.timing() != GameOptions::TimingFollowClick && options.timing() != GameOptions::TimingWalkThrough) {
        Basalt::Trace::error("TunetrailWidget::D::startGame # Unknown timing %d", int(options.timing()));
        return false;
    }
    if (options.hearkenType() < 0 || options.hearkenType() > 2) {
        Basalt::Trace::error("TunetrailWidget::D::startGame # Unknown matcher type %d", int(options.hearkenType()));
        return false;
    }
    gameplayContext = context;
    auto timing = context->timing();
    // The timing is fetched again after the change, so that the layout and the last song time rest
    // on what the context holds now.
    if (options.removeTempoChanges() && timing->hasTempoChanges()) {
        context->song()->removeTempoChanges();
        context->setTempoFlattened(true);
        timing = context->timing();
    }
    renderOption = options.renderOption();
    capture = options.captureFrames();

    countdown
        = std::make_shared<RenderCountdown>(Scorebase::SongTime(context->song()->firstBarWithNotes(true), 0.0f));
    points = std::make_shared<RenderPoints>();
    // Read after the tempo changes are gone, since the length in seconds depends on the tempo. The
    // size of the fifo is derived from it.
    totalSeconds = context->totalSeconds();
    renderStack.clear();
    // Made and loaded now, but put on the render stack only when the game ends.
    congratulations = std::make_shared<RenderCongratulations>(context, widget, 2.0);
    congratulations->loadData();

    const auto track = context->sequence();
    const float speed = options.speedFactor();
    QRectF area;
    int noteCount = 0;
    const char* viewDescription = "cave:path";
    if (renderOption == RenderNotation) {
        Scorebase::SequenceSpacing spacing;
        spacing.addTrack(track);
        staffSymbols = track->staffSymbolsPerMeasure(*timing, 0);
        notation = std::make_shared<Playfield::RenderNotation>();
        notation->setColor(context->getColor(QStringLiteral("score"), UIColors::instance().score));
        RenderNotation::Params params;
        if (options.notationSpacing() == 1) {
            const float smallest = spacing.smallestTimeDifferenceSixteenths(timing);
            const bool tight = track->ricochetCount() > 0 || track->wavyTrillCount() > 0;
            params = RenderNotation::Params::makeLinearGaming(linearShortestSixteenths(smallest, tight), speed, 30.0f);
            viewDescription = "notes:linear";
        } else {
            params = RenderNotation::Params::makeCompressedGaming(speed, 30.0f);
            viewDescription = "notes:compressed";
        }
        // Notes with strings get half as much width again. This has to come before the params are
        // copied to the spacing, or the two would disagree.
        if (track->hasNotesWithStrings()) {
            params.noteWidthUnit *= 1.5f;
            params.secondNoteSize *= 1.5f;
        }
        Scorebase::SequenceSpacing::Params spacingParams;
        traceAndCopySpacing(params, spacingParams);
        spacingParams.logarithmBase = params.logarithmicBase;
        spacingParams.centerBarlines = params.centerBarlines;
        spacing.calculateLocations(spacingParams, timing);
        // The layout's own speed is multiplied by the player's factor: 250 at factor 1.6 is 400,
        // which leads to a zoom of 0.75, traced as 75.00%.
        const float fastest = spacing.fastestScrollingSpeed(timing) * speed;
        Basalt::Trace::debug("TunetrailWidget::D::startGame # fastestScrollSpeed: %.2f", double(fastest));
        const float zoom = scrollZoom(fastest);
        if (zoom < 1.0f) {
            Basalt::Trace::info(
                "TunetrailWidget::D::startGame # Reducing scrolling speed to: %.2f%%", double(zoom * 100.0f));
            // How much to shrink is known only once the locations exist, so they are calculated a
            // second time with the zoomed widths.
            params.zoom(zoom);
            traceAndCopySpacing(params, spacingParams);
            spacing.calculateLocations(spacingParams, timing);
        }
        if (!notation->prepare(spacing, params, std::make_shared<GameplayContainer>())) {
            Basalt::Trace::error("TunetrailWidget::D::startGame # Could not lay out the notation");
            return false;
        }
        notation->resetBlockYOffsets(0.0f);
        pitchToPixel = notation->pitchToPixel(0, 0);
        area = notation->area();
        renderStack.appendObject(notation);
        noteCount = notation->noteCount();
    } else {
        // One mapping object is handed to the cave, the melody, the avatar trail and later the
        // pitch view, so all of them place a pitch by the same object.
        pitchToPixel = std::make_shared<PitchToPixelLinear>();
        auto cave = std::make_shared<RenderMelodyCave>();
        const bool caveReady = cave->prepare(track, timing, context->melodyView(), melodyScale, pitchToPixel);
        renderStack.appendObject(cave);
        melody = std::make_shared<RenderMelody>();
        const bool melodyReady = melody->prepare(track, timing, context->melodyView(), melodyScale, pitchToPixel);
        // A failed layout is only traced here. What ends the start is a note count of zero, tested
        // after both branches.
        if (!caveReady || !melodyReady)
            Basalt::Trace::error("TunetrailWidget::D::startGame # Could not lay out the melody");
        area = melody->area();
        noteCount = melody->noteCount();
        avatarTrail = std::make_shared<RenderAvatarTrail>();
        avatarTrail->prepare(melodyScale, pitchToPixel);
        renderStack.appendObject(avatarTrail);
    }
    lastSongTime = timing->lastSongTime();
    scoreWidth = float(area.width());
    // This call has started neither the frame timer nor the audio module at this point, so
    // returning needs no undoing of either.
    if (noteCount == 0) {
        Basalt::Trace::error("TunetrailWidget::D::startGame # Missing note locations");
        return false;
    }

    images = std::make_shared<RenderImages>();
    renderStack.appendObject(images);
    // The running total is shown too: the player sees the points grow.
    renderStack.appendObject(points);
    // Made and prepared for all display settings, although only setting 0 puts it on the render
    // stack.
    pitch = std::make_shared<RenderPitch>(pitchToPixel, area);
    const auto load = [this](const char* name, double w, double h, bool vector) {
        return images->loadImage(
            GameDataPaths::imagePath(QString::fromLatin1(name)), QRectF(0, 0, w, h), 2, vector, 0.0);
    };
    const int display = context->userContext().playerPositionDisplay();
    if (display == 3)
        gradientId = load("live-feedback/gradient-left-2.svg", 256, 32, false);
    else
        gradientId = load("live-feedback/gradient-left.png", 128, 128, false);
    // An unknown setting is traced and the game goes on, with neither the pitch view nor an
    // indicator image.
    switch (display) {
    case 0:
        renderStack.appendObject(pitch);
        break;
    case 1:
        indicatorId = load("live-feedback/player-progress.png", 30, 100, false);
        break;
    case 2:
        indicatorId = load("live-feedback/top-indicator.svg", 130, 130, true);
        break;
    case 3:
        indicatorId = load("live-feedback/top-indicator.svg", 130, 130, true);
        bottomIndicatorId = load("live-feedback/bottom-indicator.svg", 130, 130, true);
        break;
    default:
        Basalt::Trace::error("TunetrailWidget::D::startGame # Invalid playerPositionDisplay %d", display);
        break;
    }
    // The option decides only whether the countdown is on the stack. It receives its first state
    // further down in either case.
    if (context->showCountdown())
        renderStack.appendObject(countdown);
    pitch->prepare(context->userContext(), pitchScale, pitchToPixel);

    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // Without a screen the rate is 0, which frameIntervalMs turns into the interval for 60 Hz.
    const int interval = frameIntervalMs(screen ? screen->refreshRate() : 0.0);
    Basalt::Trace::info("TunetrailWidget::D::startGame # Painting a frame every %d ms", interval);
    frameTimer.start(interval);

    float bpm = 0.0f;
    int countIn = 0;
    context->getInitialTempoNominal(bpm, countIn);
    Basalt::Trace::info("TunetrailWidget::D::startGame # Countdown at %.1f bpm %d beats, speedup: %.2f %s %s",
        double(bpm * speed), countIn / 4, double(speed), viewDescription, options.debug() ? "debug" : "no-debug");
    currentSongTime = Scorebase::SongTime(0, 0.0f);

    // A network supplied by the context takes precedence over the shared instance.
    auto network = context->dsp() ? context->dsp() : Audioweave::DSPNetwork::instance();
    fifo = std::make_shared<GameStateChangeFifo>();
    // The room grows with the song: 180 seconds give 4096 + 72000 = 76096 entries.
    fifo->reserve(4096 + int(totalSeconds * 400.0));
    auto logic = std::make_shared<TunetrailLogic>(fifo, context, GameOptions::Timing(options.timing()));
    logic->setLevel(context->withCountdown() ? 0 : 1, network->sampleRate());
    // The count-in view starts from the logic's count-in: its beats and their length.
    if (auto logicCountdown = logic->playCountdown(); logicCountdown && logicCountdown->beats() > 0)
        countdownCopy
            = GameStateCountdown(0.0, -logicCountdown->beats(), logicCountdown->beats(), logicCountdown->beatSeconds());
    countdown->processCountdown(countdownCopy);

    module = std::make_shared<GameLogicModule>();
    // The logic goes in before the module is offered to the network, so the module is never added
    // without one.
    module->setGameLogic(logic);
    warnings.setLevelProblemDetector(module->levelProblemDetector());
    if (options.hasAccompaniment(GameOptions::AccompanimentDemo))
        warnings.setEnabled(false);

    auto item = std::make_shared<Audioweave::DSPNetwork::Item>(true);
    item->setModule(module);
    item->addConnection(Audioweave::DSPNetwork::NewConnection(context->audioSourceId(), module->id(), 0, 0));
    // The answer may come after this widget is gone. A weak token is captured instead of the
    // widget, and the destructor sets the pointer inside it to null.
    std::weak_ptr<TunetrailWidget*> weakAlive = alive;
    // With a synchronous launch the continuation runs on whichever thread completes the future, or
    // at once if it is already complete. It therefore only reads the result and leaves all widget
    // work to the main thread.
    network->addModule(item).then(QtFuture::Launch::Sync, [weakAlive](QFuture<bool> future) {
        bool added = false;
        try {
            added = future.result();
        } catch (...) {
            // A module that threw while being prepared is as good as one refused.
            added = false;
        }
        // Without an application there is no screen left to go back from: dropped, traced.
        (void)Basalt::invokeInMainThread([weakAlive, added] {
            // A module that was added needs no further step; the rest handles a refusal only.
            if (added || !QCoreApplication::instance())
                return;
            auto token = weakAlive.lock();
            if (!token || !*token)
                return;
            TunetrailWidget* gameWidget = *token;
            Widgetry::KorvMessageBox::warning(gameWidget,
                TunetrailWidget::tr("Could not start the game. Are microphone and loudspeakers connected?"),
                QMessageBox::Ok, QMessageBox::NoButton);
            gameWidget->back(2);
        });
    });

    // The directory name contains the instrument, so the context must already be stored. If
    // capturing is switched on later, captureFramesUpdate makes the directory itself.
    if (capture)
        makeCaptureDirectory();
    updateLayout();
    if (options.debug())
        Basalt::Trace::info("TunetrailWidget::D::startGame # The debug view is not available");
    Basalt::Trace::debug("TunetrailWidget::D::startGame # Ready");
    return true;
}

} // namespace Tunetrail
