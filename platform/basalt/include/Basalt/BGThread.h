#pragma once

#include <Basalt/basalt_export.h>
#include <Patterns/NotCopyable.h>

#include <functional>
#include <memory>

class QThreadPool;

namespace Basalt {

// The process's background thread pool for analysis jobs. It lives while someone holds it:
// instance() hands out the one pool, creating it when nobody holds one.
class BASALT_EXPORT BGThread : private Patterns::NotCopyable
{
public:
    static std::shared_ptr<BGThread> instance();

    ~BGThread();

    // Sets the number of worker threads; until called, the pool runs two.
    void run(int threadCount);
    int threadCount() const;

    // Queues a job; an exception escaping it is traced, not propagated.
    void post(std::function<void()> job);

    // Blocks until every queued job has run.
    void waitForDone();

    // Whether the calling thread is running a job of some pool's post: a job that queued more work
    // and waited for it could wait for itself.
    static bool isPoolThread();

    QThreadPool* pool() const;

private:
    BGThread();

    class D;
    std::unique_ptr<D> d;
};

} // namespace Basalt
