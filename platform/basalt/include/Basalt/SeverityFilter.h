/*
 * Declares a trace filter whose minimum level, Info unless given, is held in an atomic so that it
 * can be changed while other threads are tracing.
 */
#pragma once

#include <Basalt/TraceFilter.h>
#include <Basalt/basalt_export.h>

#include <atomic>

namespace Basalt {

// Stops every line below a minimum level.
class BASALT_EXPORT SeverityFilter : public TraceFilter
{
public:
    explicit SeverityFilter(Trace::Level minimum = Trace::Info);

    void setMinimumLevel(Trace::Level minimum);
    Trace::Level minimumLevel() const override;

    bool filter(Trace::Level level, const char* line, std::size_t length) override;

private:
    std::atomic<int> m_minimum;
};

} // namespace Basalt
