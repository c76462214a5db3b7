#include <Basalt/BGThreadExecutor.h>
#include <Basalt/Trace.h>

namespace Basalt {

BGThreadExecutor::BGThreadExecutor(std::shared_ptr<BGThread> thread)
    : m_thread(std::move(thread))
{ }

void BGThreadExecutor::add(std::function<void()> job)
{
    if (!m_thread) {
        Trace::error("BGThreadExecutor::add # No background thread; the job runs here");
        job();
        return;
    }
    // Run here when no pool thread could take the job, or when the caller is one: a caller that
    // then waits for its futures would otherwise hang once every pool thread waits the same way.
    if (m_thread->threadCount() < 1 || BGThread::isPoolThread()) {
        job();
        return;
    }
    m_thread->post(std::move(job));
}

} // namespace Basalt
