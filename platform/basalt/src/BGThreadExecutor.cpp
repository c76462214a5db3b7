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
    m_thread->post(std::move(job));
}

} // namespace Basalt
