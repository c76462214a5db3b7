#pragma once

#include <Basalt/Trace.h>
#include <Basalt/basalt_export.h>

#include <cstddef>

namespace Basalt {

// One stage of the trace chain. filter() sees every line that the stages before it let through.
class BASALT_EXPORT TraceFilter
{
public:
    virtual ~TraceFilter();

    // Returns false to stop the line here.
    virtual bool filter(Trace::Level level, const char* line, std::size_t length) = 0;

    // True for stages that write lines somewhere; without one, the default output is used.
    virtual bool writes() const { return false; }

    // The lowest level this stage lets through; severity stages lower it, others pass everything.
    virtual Trace::Level minimumLevel() const { return Trace::Debug; }

    virtual void flush() { }
};

} // namespace Basalt
