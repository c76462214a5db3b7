/*
 * Shares a small state between the watching object and a single-shot timer. Whichever comes first,
 * completion, time-out or destruction, decides what is traced, and the two flags let the
 * destructor stay silent after the other two.
 */
#include <KorvCore/TimeoutWarning.h>

#include "TimerMilliseconds.h"

#include <Basalt/Trace.h>

#include <QTimer>

#include <atomic>

namespace KorvCore {

// The flags are atomic because complete() may run on another thread than the timer's callback.
struct TimeoutWarning::State
{
    QString name;
    std::atomic<bool> completed{false};
    std::atomic<bool> timedOut{false};
};

TimeoutWarning::TimeoutWarning(const QString& name, float seconds)
    : m_state(std::make_shared<State>())
{
    // Set before the timer starts, because its callback reads the name.
    m_state->name = name;
    start(seconds);
}

TimeoutWarning::TimeoutWarning(const char* name, float seconds)
    : TimeoutWarning(QString::fromUtf8(name), seconds)
{ }

TimeoutWarning::~TimeoutWarning()
{
    if (!m_state->completed.load() && !m_state->timedOut.load()) {
        Basalt::Trace::error(
            "TimeoutWarning::~TimeoutWarning # Destroyed before completing: %s", m_state->name.toUtf8().constData());
    }
}

void TimeoutWarning::complete()
{
    m_state->completed.store(true);
}

void TimeoutWarning::start(float seconds)
{
    // The timer must not keep the state alive: once the watchdog is gone, its time-out means nothing.
    std::weak_ptr<State> weakState = m_state;
    QTimer::singleShot(timerMilliseconds(seconds), [weakState] {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state || state->completed.load())
            return;
        state->timedOut.store(true);
        Basalt::Trace::error("TimeoutWarning # Timed out: %s", state->name.toUtf8().constData());
    });
}

} // namespace KorvCore
