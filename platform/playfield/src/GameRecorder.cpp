/*
 * Turns a played game into a result row in the database, and adds to the game count and play time
 * of NotificationEngine only once that row is stored.
 */
#include <Playfield/GameRecorder.h>

#include <Playfield/GameDataPaths.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/NotificationEngine.h>

#include <Basalt/Trace.h>
#include <Userwell/MelodyExerciseNode.h>
#include <Userwell/ResultsStore.h>

using Basalt::Trace;

namespace Playfield {

bool GameRecorder::recordGame(const GameplayContext& context, int maximumPoints)
{
    // The context must have a container, as it is dereferenced unchecked.
    const auto& container = *context.gameplayContainer();
    Userwell::GameResult result;
    // For another kind of node the id keeps its default value.
    if (const auto exercise = std::dynamic_pointer_cast<Userwell::MelodyExerciseNode>(context.node(0)))
        result.exerciseId = exercise->id();
    result.title = context.exerciseTitle();
    result.instrument = QString::fromUtf8(context.instrument().c_str());
    result.dateUtc = container.endTime().isValid() ? container.endTime().toUtc() : QDateTime::currentDateTimeUtc();
    result.points = container.points();
    result.maximum = maximumPoints;
    result.interrupted = container.interrupted();

    Userwell::ResultsStore store;
    // The short circuit means addResult() runs only on a store that opened.
    if (!store.open(GameDataPaths::resultsDatabasePath()) || !store.addResult(result)) {
        Trace::error("GameRecorder::recordGame # Could not record the game of %s", result.exerciseId.constData());
        return false;
    }
    NotificationEngine::increaseGameCount(1);
    // Both times are needed for a duration; 90000 ms gives 1.5 minutes.
    if (container.startTime().isValid() && container.endTime().isValid())
        NotificationEngine::increaseUpTimeMinutes(
            float(double(container.endTime().utcMilliseconds() - container.startTime().utcMilliseconds()) / 60000.0));
    return true;
}

} // namespace Playfield
