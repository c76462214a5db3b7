// The frame loop, the receiver slots, the keys and the back button of the game screen.

#include <Tunetrail/TunetrailWidget_D.h>

#include <Tunetrail/GameLogicModule.h>
#include <Tunetrail/TunetrailLogic.h>

#include <Basalt/Trace.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateCountdown.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePitchCounts.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/GameStateSongTime.h>
#include <Playfield/GameStateStage.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/RenderCountdown.h>
#include <Playfield/RenderMelody.h>
#include <Playfield/RenderNotation.h>
#include <Playfield/RenderPitch.h>
#include <Playfield/RenderPoints.h>
#include <Widgetry/IconButton.h>
#include <Widgetry/TimeStampTimeZone.h>

using namespace Playfield;

namespace Tunetrail {

namespace {

// Moves the running game on by one frame at a time. updateFrame advances the render objects,
// empties the fifo and has deliver hand the changes one by one to the process handlers, which pass
// them to whichever renderers exist. The shared stage value steers the picture: countDownReady
// sets 1, processStage copies it from the change, with 2 starting the congratulations, and
// levelReady sets 3 and stops the timer. demoOnly tests for equality, so demo combined with
// another accompaniment still earns points.
bool demoOnly(const GameplayContext& context)
{
    return context.options().accompaniment() == GameOptions::AccompanimentDemo;
}

} // namespace

// The change picks its own handler on this object. It is appended to the container afterwards, so
// the handlers run before the container holds it.
void TunetrailWidget::D::deliver(const std::shared_ptr<GameStateChange>& change)
{
    change->deliver(*this);
    gameplayContext->gameplayContainer()->pushBack(change);
}

void TunetrailWidget::D::updateFrame()
{
    // While capturing, captureFramesUpdate replaces the whole live step, so neither the clock nor
    // the fifo is read here.
    if (capture) {
        captureFramesUpdate();
        return;
    }
    const Basalt::TimeStamp now = Basalt::TimeStamp::currentTime();
    // Time stamps count in steps of 1/2^24 second, so a difference of 419430 is about 0.025 s. On
    // the first frame lastFrameTime is still 0, and the huge dt must not reach renderStack.
    const float dt = float(double((now - lastFrameTime).value()) / double(1 << 24));
    if (lastFrameTime.value() > 0)
        renderStack.update(dt);
    lastFrameTime = now;
    if (fifo) {
        changes.clear();
        fifo->takeAllChanges(changes);
        for (const auto& change : changes)
            deliver(change);
        changes.clear();
    }
    // In stage 2 the picture moves on at the score's average speed: a width of 6000 over 120 s
    // gives 50 per second, or 1 for a dt of 0.02. paintEvent adds the sum.
    if (stage == 2 && lastFrameTime.value() > 0)
        endScrollOffset += float(scoreWidth / float(totalSeconds)) * dt;
    widget->update();
}

void TunetrailWidget::D::processClickDelay(const GameStateClickDelay&)
{
    // No debug view in this build: nothing shows the click delay.
}

void TunetrailWidget::D::processCountdown(const GameStateCountdown& change)
{
    if (countdown)
        countdown->processCountdown(change);
    countdownCopy = change;
}

void TunetrailWidget::D::processHeartbeat(const GameStateHeartbeat& change)
{
    if (countdown)
        countdown->processHeartbeat(change);
}

void TunetrailWidget::D::processLives(const GameStateLives&) { }

void TunetrailWidget::D::processMissedNote(const GameStateMissedNote&) { }

void TunetrailWidget::D::processPitch(const GameStatePitch& change)
{
    ++pitchEventCount;
    if (pitch)
        pitch->processPitch(change);
    if (!demoOnly(*gameplayContext) && avatarTrail)
        avatarTrail->processPitch(change);
    // Notes are marked from pitch events in walk-through timing only; a negative index belongs to
    // no note and is skipped.
    if (gameplayContext->options().timing() == GameOptions::TimingWalkThrough && change.noteIndex() >= 0 && notation)
        notation->addNoteCompletion(change.noteIndex(), change.quality(), change.fourthValue());
}

void TunetrailWidget::D::processPitchCounts(const GameStatePitchCounts& change)
{
    auto& container = *gameplayContext->gameplayContainer();
    container.setPlayedPitchCount(change.played());
    container.setRequiredPitchCount(change.required());
}

void TunetrailWidget::D::processPlayerNote(const GameStatePlayerNote& change)
{
    if (notation)
        notation->setNoteState(change.noteIndex(), 1, change.weakestQuality());
}

void TunetrailWidget::D::processPlayerNoteTremolo(const GameStatePlayerNoteTremolo&) { }

void TunetrailWidget::D::processPoints(const GameStatePoints& change)
{
    // Returning before setPoints leaves the container's points untouched as well as the display.
    if (demoOnly(*gameplayContext))
        return;
    gameplayContext->gameplayContainer()->setPoints(int(change.total()));
    if (points)
        points->processPoints(change);
}

void TunetrailWidget::D::processSongTime(const GameStateSongTime& change)
{
    // Compares bar first, then sixteenth: with the last time at bar 12, sixteenth 8, a time of
    // 12/4 is before the end and 12/8 is not. The first time at or past the end is still taken;
    // later ones are ignored, which holds the picture there.
    const Scorebase::SongTime& r = change.songTime();
    const Scorebase::SongTime& e = lastSongTime;
    const bool beforeEnd = r.bar < e.bar || (r.bar == e.bar && e.sixteenth > r.sixteenth);
    if (beforeEnd) {
        currentSongTime = r;
    } else if (!songEnd) {
        currentSongTime = r;
        Basalt::Trace::debug("TunetrailWidget::D::processSongTime # Taking received time into stock");
        songEnd = true;
    }
    widget->update();
}

void TunetrailWidget::D::processStage(const GameStateStage& change)
{
    Basalt::Trace::info("TunetrailWidget::D::processStage # %d", int(change.stage()));
    stage = change.stage();
    if (stage == 2) {
        gameplayContext->gameplayContainer()->setEndTime(Widgetry::TimeStampTimeZone::getCurrentTimeStampTimeZone());
        startCongratulations();
    }
}

void TunetrailWidget::D::processUserMessage(const GameStateUserMessage&) { }

void TunetrailWidget::D::countDownReady()
{
    Basalt::Trace::info("TunetrailWidget::D::countDownReady");
    renderStack.eraseObject(countdown);
    stage = 1;
    if (melody && !renderStack.contains(melody))
        renderStack.appendObject(melody);
}

void TunetrailWidget::D::levelReady()
{
    Basalt::Trace::info("TunetrailWidget::D::levelReady");
    stage = 3;
    frameTimer.stop();
}

void TunetrailWidget::D::keyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    Basalt::Trace::info(
        "TunetrailWidget::D::keyPressEvent # key: %x modifiers: %x", unsigned(key), unsigned(modifiers));
    if (key != Qt::Key_Right || !(modifiers & Qt::ShiftModifier) || !module || !module->gameLogic())
        return;
    // The jump is handed to the logic as a callback instead of being written from here, so the
    // logic decides when it runs.
    module->gameLogic()->addOneTimeCallback([](TunetrailLogic_D& logic) {
        logic.m_songSeconds += 10.0;
        Basalt::Trace::info("TunetrailWidget::D::keyPressEvent # Lambda # Fast forward to %.2f", logic.m_songSeconds);
    });
}

void TunetrailWidget::D::checkBackButton()
{
    // While lastPointerTime is 0 no pointer has been noted and the button stays; otherwise it goes
    // after more than 5 seconds of rest.
    if (backButton && lastPointerTime.value() > 0 && lastPointerTime.sinceSecondsD() > 5.0)
        backButton->hide();
}

} // namespace Tunetrail
