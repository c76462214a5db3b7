/*
 * Writes an id as decimal text into a fixed buffer returned by value.
 */
#include <Widgetry/IntIdToStr.h>

#include <cstdio>

namespace Widgetry {

IntIdStr intIdToStr(uint64_t id)
{
    IntIdStr text;
    std::snprintf(text.m_text, sizeof(text.m_text), "%llu", static_cast<unsigned long long>(id));
    return text;
}

} // namespace Widgetry
