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

bool demoOnly(const GameplayContext& context)
{
    return context.options().accompaniment() == GameOptions::AccompanimentDemo;
}

} // namespace

void TunetrailWidget::D::deliver(const std::shared_ptr<GameStateChange>& change)
{
    change->deliver(*this);
    m_context->gameplayContainer()->pushBack(change);
}

void TunetrailWidget::D::updateFrame()
{
    if (m_capture) {
        captureFramesUpdate();
        return;
    }
    const Basalt::TimeStamp now = Basalt::TimeStamp::currentTime();
    const float dt = float(double((now - m_lastFrameTime).value()) / double(1 << 24));
    if (m_lastFrameTime.value() > 0)
        m_renderStack.update(dt);
    m_lastFrameTime = now;
    if (m_fifo) {
        m_changes.clear();
        m_fifo->takeAllChanges(m_changes);
        for (const auto& change : m_changes)
            deliver(change);
        m_changes.clear();
    }
    if (m_stage == 2 && m_lastFrameTime.value() > 0)
        m_endScrollOffset += float(m_scoreWidth / float(m_totalSeconds)) * dt;
    m_widget->update();
}

void TunetrailWidget::D::processClickDelay(const GameStateClickDelay&)
{
    // No debug view in this build: nothing shows the click delay.
}

void TunetrailWidget::D::processCountdown(const GameStateCountdown& change)
{
    if (m_countdown)
        m_countdown->processCountdown(change);
    m_countdownCopy = change;
}

void TunetrailWidget::D::processHeartbeat(const GameStateHeartbeat& change)
{
    if (m_countdown)
        m_countdown->processHeartbeat(change);
}

void TunetrailWidget::D::processLives(const GameStateLives&) {}

void TunetrailWidget::D::processMissedNote(const GameStateMissedNote&) {}

void TunetrailWidget::D::processPitch(const GameStatePitch& change)
{
    ++m_pitchEventCount;
    if (m_pitch)
        m_pitch->processPitch(change);
    if (!demoOnly(*m_context) && m_avatarTrail)
        m_avatarTrail->processPitch(change);
    if (m_context->options().timing() == GameOptions::TimingWalkThrough && change.noteIndex() >= 0 && m_notation)
        m_notation->addNoteCompletion(change.noteIndex(), change.quality(), change.fourthValue());
}

void TunetrailWidget::D::processPitchCounts(const GameStatePitchCounts& change)
{
    auto& container = *m_context->gameplayContainer();
    container.setPlayedPitchCount(change.played());
    container.setRequiredPitchCount(change.required());
}

void TunetrailWidget::D::processPlayerNote(const GameStatePlayerNote& change)
{
    if (m_notation)
        m_notation->setNoteState(change.noteIndex(), 1, change.weakestQuality());
}

void TunetrailWidget::D::processPlayerNoteTremolo(const GameStatePlayerNoteTremolo&) {}

void TunetrailWidget::D::processPoints(const GameStatePoints& change)
{
    if (demoOnly(*m_context))
        return;
    m_context->gameplayContainer()->setPoints(int(change.total()));
    if (m_points)
        m_points->processPoints(change);
}

void TunetrailWidget::D::processSongTime(const GameStateSongTime& change)
{
    const Scorebase::SongTime& r = change.songTime();
    const Scorebase::SongTime& e = m_lastSongTime;
    const bool beforeEnd = r.bar < e.bar || (r.bar == e.bar && e.sixteenth > r.sixteenth);
    if (beforeEnd) {
        m_currentSongTime = r;
    } else if (!m_songEnd) {
        m_currentSongTime = r;
        Basalt::Trace::debug("TunetrailWidget::D::processSongTime # Taking received time into stock");
        m_songEnd = true;
    }
    m_widget->update();
}

void TunetrailWidget::D::processStage(const GameStateStage& change)
{
    Basalt::Trace::info("TunetrailWidget::D::processStage # %d", int(change.stage()));
    m_stage = change.stage();
    if (m_stage == 2) {
        m_context->gameplayContainer()->setEndTime(Widgetry::TimeStampTimeZone::getCurrentTimeStampTimeZone());
        startCongratulations();
    }
}

void TunetrailWidget::D::processUserMessage(const GameStateUserMessage&) {}

void TunetrailWidget::D::countDownReady()
{
    Basalt::Trace::info("TunetrailWidget::D::countDownReady");
    m_renderStack.eraseObject(m_countdown);
    m_stage = 1;
    if (m_melody && !m_renderStack.contains(m_melody))
        m_renderStack.appendObject(m_melody);
}

void TunetrailWidget::D::levelReady()
{
    Basalt::Trace::info("TunetrailWidget::D::levelReady");
    m_stage = 3;
    m_frameTimer.stop();
}

void TunetrailWidget::D::keyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    Basalt::Trace::info("TunetrailWidget::D::keyPressEvent # key: %x modifiers: %x", unsigned(key), unsigned(modifiers));
    if (key != Qt::Key_Right || !(modifiers & Qt::ShiftModifier) || !m_module || !m_module->gameLogic())
        return;
    m_module->gameLogic()->addOneTimeCallback([](TunetrailLogic_D& logic) {
        logic.m_songSeconds += 10.0;
        Basalt::Trace::info("TunetrailWidget::D::keyPressEvent # Lambda # Fast forward to %.2f", logic.m_songSeconds);
    });
}

void TunetrailWidget::D::checkBackButton()
{
    if (m_backButton && m_lastPointerTime.value() > 0 && m_lastPointerTime.sinceSecondsD() > 5.0)
        m_backButton->hide();
}

} // namespace Tunetrail
