/*
 * Runs posted jobs on a QThreadPool shared by everyone who holds the instance. post() wraps each
 * job so that its exceptions end up in the trace and isPoolThread() answers true on that thread
 * while the job runs. The destructor waits for queued and running jobs.
 */
#include <Basalt/BGThread.h>
#include <Basalt/Trace.h>
#include <Basalt/WeakSingleton.h>

#include <QRunnable>
#include <QThreadPool>

#include <exception>

namespace Basalt {

namespace {

// Without the catch, an exception would leave the pool's thread function and skip the reset of
// t_inPoolJob in post().
void runCatching(const std::function<void()>& job, const char* context)
{
    try {
        job();
    } catch (const std::exception& exception) {
        Trace::error("%s # A job ended with an exception: %s", context, exception.what());
    } catch (...) {
        Trace::error("%s # A job ended with an unknown exception", context);
    }
}

// Set by post() alone; work started directly on pool() leaves it false.
thread_local bool t_inPoolJob = false;

} // namespace

class BGThread::D
{
public:
    QThreadPool pool;
};

std::shared_ptr<BGThread> BGThread::instance()
{
    static std::weak_ptr<BGThread> s_instance;
    return weakSingleton(s_instance, [] { return std::shared_ptr<BGThread>(new BGThread()); });
}

BGThread::BGThread()
    : d(std::make_unique<D>())
{
    d->pool.setMaxThreadCount(2);
}

BGThread::~BGThread()
{
    d->pool.waitForDone();
}

void BGThread::run(int threadCount)
{
    // With no threads, queued jobs would not start, so 0 or less becomes 1.
    if (threadCount < 1) {
        Trace::error("BGThread::run # %d threads makes no sense, using 1", threadCount);
        threadCount = 1;
    }
    d->pool.setMaxThreadCount(threadCount);
}

int BGThread::threadCount() const
{
    return d->pool.maxThreadCount();
}

void BGThread::post(std::function<void()> job)
{
    d->pool.start([job = std::move(job)] {
        t_inPoolJob = true;
        runCatching(job, "BGThread::post");
        t_inPoolJob = false;
    });
}

void BGThread::waitForDone()
{
    d->pool.waitForDone();
}

bool BGThread::isPoolThread()
{
    return t_inPoolJob;
}

QThreadPool* BGThread::pool() const
{
    return &d->pool;
}

} // namespace Basalt
