/*
 * Plays a whole song without an audio device and leaves the points in the context's container. A
 * logic object with its own fifo gets blocks of silence in a plain loop, while a logger moves its
 * events into the container and adds up the points. The options have to be set before the logic is
 * built, because its constructor already reads them.
 */
#include <Tunetrail/TunetrailLogic.h>

#include <Basalt/Trace.h>
#include <Playfield/GameStateChangeFifo.h>
#include <Playfield/GameStateChangeLogger.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Scorebase/SongTimeStructure.h>

#include <array>
#include <cmath>

namespace Tunetrail {

using namespace Playfield;

namespace {

constexpr int performanceSampleRate = 44100;
constexpr int performanceBlockFrames = 50;

} // namespace

void TunetrailLogic_D::runPerfectPerformance(std::shared_ptr<GameplayContext> context, float pointMultiplier)
{
    if (!context || !context->gameplayContainer())
        return;
    auto fifo = std::make_shared<GameStateChangeFifo>();
    GameStateChangeLogger logger(fifo);

    // Silence and the fake matcher, without sound, recording or outside input.
    GameOptions& options = context->options();
    options.setHearken(1);
    options.setAccompaniment(0);
    options.setTiming(GameOptions::TimingFollowClick);
    options.setTestInputFile(QString());
    options.setRecordGameplay(false);
    options.setDumpGraph(false);
    // Zero or a negative multiplier leaves the override in the options as it was.
    if (pointMultiplier > 0.0f)
        options.setPointMultiplierOverride(pointMultiplier);
    GameplayContainer& container = *context->gameplayContainer();

    TunetrailLogic logic(fifo, context, GameOptions::TimingFollowClick);
    logic.internal()->detachFromGraph();
    logic.setLevel(1, performanceSampleRate);
    logic.disableClick();

    const auto timing = context->timing();
    const double duration = timing ? timing->songDurationSeconds() : 0.0;
    // Below the written tempo the song takes longer; the blocks cover it, so the game ends.
    const float speed = options.speedFactor();
    // At speed 0.5 a song of 60 s takes 120 s. At full speed or faster the written duration is
    // used.
    const double playSeconds = speed > 0.0f && speed < 1.0f ? duration / double(speed) : duration;
    const int samples = int(float(playSeconds) * float(performanceSampleRate));

    logic.prepare(float(performanceSampleRate));
    logic.moveToPlayStage();
    if (samples > 0) {
        const std::array<float, performanceBlockFrames> silence{};
        // Rounded up so that the last, partly filled block is played too: 44101 samples give 883
        // blocks of 50.
        const int blocks = (samples + performanceBlockFrames - 1) / performanceBlockFrames;
        for (int i = 0; i < blocks; ++i) {
            logic.update(silence.data(), performanceBlockFrames);
            // Emptied after each block, so the events do not pile up in the fifo over the whole
            // song.
            logger.getNewEventsFromFifo(container);
        }
    }
    // Also reached when the song has no duration, so the container does not keep points from
    // before.
    container.setPoints(logger.pointTotal());
}

} // namespace Tunetrail
