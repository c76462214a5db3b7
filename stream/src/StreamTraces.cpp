/*
 * Words the failure messages of the streams in one place: excess items and bytes are errors that
 * return to the caller, a forbidden call is traced as fatal.
 */
#include <Wirepack/StreamTraces.h>

#include <Basalt/Trace.h>

namespace Wirepack {

void tooManyItems(const char* context, unsigned long long items, unsigned long long room)
{
    Basalt::Trace::error("%s # %llu items, and there is room for %llu", context, items, room);
}

void tooManyBytes(const char* context, unsigned long long bytes)
{
    Basalt::Trace::error("%s # %llu bytes is more than can be read", context, bytes);
}

void forbiddenFunctionCalled(const char* name)
{
    Basalt::Trace::fatal("Forbidden functional called %s", name);
}

} // namespace Wirepack
