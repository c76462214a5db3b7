/*
 * Keeps running totals of minutes played and games played in the results database. Each call opens
 * a store of its own, so no total is cached here between calls.
 */
#include <Playfield/NotificationEngine.h>

#include <Playfield/GameDataPaths.h>

#include <Basalt/Trace.h>
#include <Userwell/ResultsStore.h>

#include <cmath>

using Basalt::Trace;

namespace Playfield {

namespace {

constexpr const char* playMinutesCounter = "play-minutes";
constexpr const char* gameCountCounter = "game-count";

void add(const char* counter, double amount)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // amounts, before the database is opened.
    if (!(amount > 0.0) || !std::isfinite(amount))
        return;
    Userwell::ResultsStore store;
    if (!store.open(GameDataPaths::resultsDatabasePath()) || !store.addToCounter(counter, amount))
        Trace::error("NotificationEngine::add # Could not add %f to %s", amount, counter);
}

double read(const char* counter)
{
    Userwell::ResultsStore store;
    // A store that cannot be opened reads as 0, without a trace message.
    if (!store.open(GameDataPaths::resultsDatabasePath()))
        return 0.0;
    return store.counter(counter);
}

} // namespace

void NotificationEngine::increaseUpTimeMinutes(float minutes)
{
    add(playMinutesCounter, double(minutes));
}

void NotificationEngine::increaseGameCount(int games)
{
    add(gameCountCounter, double(games));
}

double NotificationEngine::upTimeMinutes()
{
    return read(playMinutesCounter);
}

int NotificationEngine::gameCount()
{
    // The counter is a double, so it is rounded: 11.9999 counts as 12 games, where a plain cast
    // would give 11.
    return int(std::lround(read(gameCountCounter)));
}

} // namespace Playfield
