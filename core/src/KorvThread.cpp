#include <KorvCore/KorvThread.h>

#include <Basalt/Demangle.h>
#include <Basalt/Trace.h>

#include <cxxabi.h>
#include <exception>

namespace KorvCore {

KorvThread::KorvThread()
    : QThread(nullptr)
{ }

KorvThread::~KorvThread() = default;

// Thread cancellation (QThread::terminate) unwinds the stack with an exception that has no object;
// its handler below binds a reference to nothing and never uses it, which the null check of the
// undefined-behaviour sanitizer would report.
__attribute__((no_sanitize("null"))) void KorvThread::run()
{
    try {
        threadMain();
    } catch (const std::exception& exception) {
        Basalt::Trace::error("%s::run # \"%s\" Caught exception %s", Basalt::typeName(*this).constData(),
            objectName().toUtf8().constData(), exception.what());
    } catch (abi::__forced_unwind&) {
        // Swallowing the cancellation would abort the process.
        throw;
    } catch (...) {
        Basalt::Trace::error("%s::run # Caught unknown exception", Basalt::typeName(*this).constData());
    }
}

} // namespace KorvCore
