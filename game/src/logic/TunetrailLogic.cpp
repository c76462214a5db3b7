/*
 * Forwards the game's calls to an implementation that the constructor picks by timing and that
 * stays the same for the object's life. An unknown timing leaves no implementation: commands then
 * trace an error and do nothing, while queries give zero, null or a default value. update and
 * dumpInfo do nothing without a trace.
 */
#include <Tunetrail/TunetrailLogic.h>

#include <Tunetrail/TunetrailLogic_DFollowClick.h>
#include <Tunetrail/TunetrailLogic_DWalkThrough.h>

#include <Basalt/Trace.h>
#include <Hearken/MatchScoreToFFTBase.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

namespace Tunetrail {

using Basalt::Trace;

// The fifo and context are moved into whichever implementation is made. To change the timing, a
// new TunetrailLogic is needed.
TunetrailLogic::TunetrailLogic(std::shared_ptr<Playfield::GameStateChangeFifo> fifo,
    std::shared_ptr<Playfield::GameplayContext> context, Playfield::GameOptions::Timing timing)
{
    switch (timing) {
    case Playfield::GameOptions::TimingFollowClick:
        d = std::make_shared<TunetrailLogic_DFollowClick>(std::move(fifo), std::move(context));
        break;
    case Playfield::GameOptions::TimingWalkThrough:
        d = std::make_shared<TunetrailLogic_DWalkThrough>(std::move(fifo), std::move(context));
        break;
    default:
        Trace::error("TunetrailLogic::TunetrailLogic # Unknown timing %d: no game", int(timing));
        break;
    }
}

// function is the name of the calling method, used only for the trace. The queries below test d
// directly, so asking a missing game for its state fills no log.
bool TunetrailLogic::check(const char* function) const
{
    if (d)
        return true;
    Trace::error("TunetrailLogic::%s # No game logic for this timing", function);
    return false;
}

// Builds the timing, notes, matcher and countdown that later blocks work with, so it comes before
// prepare and the first update, as in runPerfectPerformance.
void TunetrailLogic::setLevel(Playfield::Stage stage, int sampleRate)
{
    if (check("setLevel"))
        d->setLevel(stage, sampleRate);
}

void TunetrailLogic::prepare(float sampleRate)
{
    if (check("prepare"))
        d->prepare(sampleRate);
}

void TunetrailLogic::update(const float* block, int frames)
{
    // No trace here: the audio thread would write one per block.
    if (d)
        d->update(block, frames);
}

// The callback does not run here but at the start of a later update, on the thread that calls it,
// and is dropped after one run.
void TunetrailLogic::addOneTimeCallback(const TunetrailLogic_D::OneTimeCallback& callback)
{
    if (check("addOneTimeCallback"))
        d->addOneTimeCallback(callback);
}

void TunetrailLogic::gameFinished()
{
    if (check("gameFinished"))
        d->gameFinished();
}

void TunetrailLogic::moveToPlayStage()
{
    if (check("moveToPlayStage"))
        d->moveToPlayStage();
}

void TunetrailLogic::disableClick()
{
    if (check("disableClick"))
        d->disableClick();
}

float TunetrailLogic::clickDelaySeconds() const
{
    return d ? d->clickDelaySeconds() : 0.0f;
}

Playfield::ClickDelayStatistics TunetrailLogic::clickStatistics() const
{
    return d ? d->clickStatistics() : Playfield::ClickDelayStatistics{};
}

// A missing implementation also reports 0, so this value alone does not tell whether there is a
// game.
Playfield::Stage TunetrailLogic::stage() const
{
    return d ? d->stage() : 0;
}

float TunetrailLogic::songDurationSeconds() const
{
    return d ? d->songDurationSeconds() : 0.0f;
}

std::shared_ptr<Playfield::PlayCountdown> TunetrailLogic::playCountdown() const
{
    return d ? d->playCountdown() : nullptr;
}

std::shared_ptr<Hearken::MatchScoreToFFTBase> TunetrailLogic::matchScoreToFFT() const
{
    return d ? d->matchScoreToFFT() : nullptr;
}

std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> TunetrailLogic::synthModule() const
{
    return d ? d->synthModule() : nullptr;
}

void TunetrailLogic::dumpInfo(FILE* file) const
{
    if (d)
        d->dumpInfo(file);
}

// Does not use d: the run builds a TunetrailLogic of its own, with follow-click timing.
void TunetrailLogic::runPerfectPerformance(std::shared_ptr<Playfield::GameplayContext> context, float pointMultiplier)
{
    TunetrailLogic_D::runPerfectPerformance(std::move(context), pointMultiplier);
}

} // namespace Tunetrail
