/*
 * Runs independent tasks on a pool of up to eight threads, separate from BGThread's, and turns
 * their exceptions into error traces. waitForAll() blocks until that pool has no work left.
 */
#include <Basalt/SingleShotTask.h>
#include <Basalt/Trace.h>

#include <QThreadPool>

#include <exception>

namespace Basalt {

namespace {

QThreadPool& taskPool()
{
    static QThreadPool pool;
    // A static initialiser runs once even if several threads arrive together, so the limit is set
    // before anyone gets the pool.
    static const bool configured = [] {
        pool.setMaxThreadCount(8);
        return true;
    }();
    (void)configured;
    return pool;
}

} // namespace

void SingleShotTask::run(std::function<void()> task)
{
    taskPool().start([task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& exception) {
            Trace::error("SingleShotTask::run # The task ended with an exception: %s", exception.what());
        } catch (...) {
            Trace::error("SingleShotTask::run # The task ended with an unknown exception");
        }
    });
}

void SingleShotTask::waitForAll()
{
    taskPool().waitForDone();
}

} // namespace Basalt
