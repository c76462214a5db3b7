/*
 * Stops trace lines below a minimum level, which can be changed while other threads are tracing.
 */
#include <Basalt/SeverityFilter.h>

namespace Basalt {

SeverityFilter::SeverityFilter(Trace::Level minimum)
    : m_minimum(minimum)
{ }

void SeverityFilter::setMinimumLevel(Trace::Level minimum)
{
    m_minimum.store(minimum);
}

Trace::Level SeverityFilter::minimumLevel() const
{
    return static_cast<Trace::Level>(m_minimum.load());
}

bool SeverityFilter::filter(Trace::Level level, const char*, std::size_t)
{
    // With Warning (2) as the minimum, Info (1) stops and Warning itself passes.
    return level >= m_minimum.load();
}

} // namespace Basalt
