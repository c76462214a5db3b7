/*
 * Anchors the vtable of TraceFilter in this library through an out-of-line destructor.
 */
#include <Basalt/TraceFilter.h>

namespace Basalt {

TraceFilter::~TraceFilter() = default;

} // namespace Basalt
