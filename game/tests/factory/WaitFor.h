#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace FactoryTest {

// Runs the event loop until the condition holds or the time is up; false when it never held.
template <class Condition>
bool waitFor(Condition condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace FactoryTest
