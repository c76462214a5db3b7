/*
 * Queues a function for the thread of the application object, where it runs once that thread's
 * event loop handles it.
 */
#include <Basalt/InvokeInMainThread.h>
#include <Basalt/Trace.h>

#include <QCoreApplication>
#include <QMetaObject>

namespace Basalt {

bool invokeInMainThread(std::function<void()> function)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        Trace::error("invokeInMainThread # There is no application object, the call is dropped");
        return false;
    }
    // Queued even when the caller is already on that thread; true means accepted, not yet run.
    return QMetaObject::invokeMethod(application, std::move(function), Qt::QueuedConnection);
}

} // namespace Basalt
