/*
 * Counts through a shared atomic and waits for that count in three ways: in a nested event loop,
 * in a poll that processes events, and in a poll that only sleeps. The two exec waits wrap their
 * comparison in a lambda and hand it to execUntil, which tells success, time-out and an outside
 * exit apart by the loop's exit code. Each wait first passes its limit through the Valgrind
 * stretch. The counting members can be const because they change the shared counter, not the
 * handle.
 */
#include <KorvCore/SharedCounterT.h>

#include <KorvCore/ExecutionEnvironment.h>

#include "TimerMilliseconds.h"

#include <Basalt/Demangle.h>
#include <Basalt/Sleep.h>
#include <Basalt/TimeStamp.h>
#include <Basalt/Trace.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <type_traits>
#include <typeinfo>

namespace KorvCore {

namespace {

constexpr int pollMilliseconds = 10;
constexpr float valgrindSlowdown = 30.0f;
// Exit codes of the nested loop. They must differ from each other and from codes that others pass
// to exit(), or an outside exit would be taken for a result.
constexpr int conditionMet = 368917;
constexpr int timedOut = 1808;

template <typename T>
QByteArray valueTypeName()
{
    return Basalt::demangle(typeid(T).name());
}

bool hasTimeLeft(float seconds)
{
    // Written so that NaN counts as no time.
    return seconds > 0.0f;
}

// Under Valgrind everything runs many times slower, so a time-out that is ample natively would fire
// long before the awaited work could finish.
template <typename T>
float stretchedForValgrind(float seconds, const char* function)
{
    // A limit with no time left goes back unscaled and without the warning.
    if (!ExecutionEnvironment::insideValgrind() || !hasTimeLeft(seconds))
        return seconds;
    seconds *= valgrindSlowdown;
    Basalt::Trace::warning("SharedCounterT<%s>::%s # Inside valgrind, increased timeout to %.2f seconds",
        valueTypeName<T>().constData(), function, static_cast<double>(seconds));
    return seconds;
}

template <typename T>
void traceUnsatisfied(const char* reason, T current, T reference, double elapsed)
{
    const QByteArray name = valueTypeName<T>();
    const double seconds = static_cast<float>(elapsed);
    if constexpr (std::is_signed_v<T>) {
        Basalt::Trace::error(
            "SharedCounterT<%s>::execUntil # Condition not satisfied (%s), current: %lld, reference: %lld, time: %.2fs",
            name.constData(), reason, static_cast<long long>(current), static_cast<long long>(reference), seconds);
    } else {
        // Printed unsigned, so that values above 2^63 do not show as negative.
        Basalt::Trace::error(
            "SharedCounterT<%s>::execUntil # Condition not satisfied (%s), current: %llu, reference: %llu, time: %.2fs",
            name.constData(), reason, static_cast<unsigned long long>(current),
            static_cast<unsigned long long>(reference), seconds);
    }
}

} // namespace

template <typename T>
SharedCounterT<T>::SharedCounterT(T value)
    : m_value(std::make_shared<std::atomic<T>>(value))
{ }

template <typename T>
T SharedCounterT<T>::value() const
{
    return m_value->load();
}

template <typename T>
bool SharedCounterT<T>::operator==(const T& other) const
{
    return m_value->load() == other;
}

template <typename T>
T SharedCounterT<T>::increment() const
{
    return increment(1);
}

template <typename T>
T SharedCounterT<T>::increment(T amount) const
{
    // The counter wraps like std::atomic does; the new value is computed unsigned so that the
    // addition cannot overflow either.
    using Unsigned = std::make_unsigned_t<T>;
    // fetch_add returns the value before this addition, so adding the amount again gives this
    // call's own result; a separate load could include counts from other threads. An int at
    // 2147483647 plus 1 is 2147483648 unsigned, which converts to -2147483648.
    const T previous = m_value->fetch_add(amount);
    return static_cast<T>(static_cast<Unsigned>(previous) + static_cast<Unsigned>(amount));
}

template <typename T>
T SharedCounterT<T>::operator++() const
{
    return increment(1);
}

template <typename T>
void SharedCounterT<T>::reset(T value) const
{
    m_value->store(value);
}

template <typename T>
bool SharedCounterT<T>::execUntilValueEquals(T reference, float seconds, bool quiet) const
{
    // Copying the pointer gives the condition its own share, so the atomic it reads lives as long
    // as the condition does.
    const auto counter = m_value;
    return execUntil([counter, reference] { return counter->load() == reference; }, reference, seconds, quiet);
}

template <typename T>
bool SharedCounterT<T>::execUntilValueReached(T reference, float seconds, bool quiet) const
{
    const auto counter = m_value;
    // A counter that jumps from 2 to 5 between two polls satisfies a reference of 3 here, while
    // the equality wait would miss it.
    return execUntil([counter, reference] { return counter->load() >= reference; }, reference, seconds, quiet);
}

template <typename T>
bool SharedCounterT<T>::execUntil(const std::function<bool()>& condition, T reference, float seconds, bool quiet) const
{
    const Basalt::TimeStamp start = Basalt::TimeStamp::currentTime();
    seconds = stretchedForValgrind<T>(seconds, "execUntil");

    int result = timedOut;
    if (!hasTimeLeft(seconds)) {
        // No timer would ever end the loop: answer from the value as it is now.
        if (condition())
            result = conditionMet;
    } else {
        // Declared before the timers so that they are destroyed first: their lambdas hold
        // references to the loop.
        QEventLoop loop;
        QTimer poll;
        QTimer timeout;
        poll.setInterval(pollMilliseconds);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &condition] {
            if (condition())
                loop.exit(conditionMet);
        });
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(timedOut); });
        poll.start();
        timeout.start(timerMilliseconds(seconds));
        result = loop.exec();
    }

    // An exit code that is neither constant means that something else ended the loop. The traced
    // value is read afresh, so it may be newer than the one last polled.
    if (result != conditionMet && !quiet) {
        const char* reason = result == timedOut ? "timed out" : "event loop exited externally";
        traceUnsatisfied<T>(reason, value(), reference, start.sinceSecondsD());
    }
    return result == conditionMet;
}

template <typename T>
bool SharedCounterT<T>::loopUntilValueEquals(T reference, float seconds) const
{
    seconds = stretchedForValgrind<T>(seconds, "loopUntilValueEquals");
    const Basalt::TimeStamp start = Basalt::TimeStamp::currentTime();
    // With a limit of zero or less, or NaN, the first comparison is false: no event is processed
    // and the final comparison answers.
    while (start.sinceSecondsD() < static_cast<double>(seconds) && value() != reference) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        Basalt::sleep(pollMilliseconds);
    }
    // Compared once more, so a value that arrives during the last sleep still counts as success.
    return value() == reference;
}

template <typename T>
bool SharedCounterT<T>::sleepUntilValueEquals(T reference, float seconds) const
{
    seconds = stretchedForValgrind<T>(seconds, "sleepUntilValueEquals");
    const Basalt::TimeStamp start = Basalt::TimeStamp::currentTime();
    while (value() != reference) {
        // Negated so that a NaN limit leaves the loop instead of waiting forever.
        if (!(start.sinceSecondsD() < static_cast<double>(seconds)))
            break;
        Basalt::sleep(pollMilliseconds);
    }
    return value() == reference;
}

// The member bodies are visible only here, so a further value type needs a line here and an extern
// declaration in the header.
template class SharedCounterT<int>;
template class SharedCounterT<long long>;
template class SharedCounterT<unsigned long long>;

} // namespace KorvCore
