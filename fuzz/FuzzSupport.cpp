/*
 * Turns a fatal trace or a failed check into a line on stderr and an abort, which libFuzzer treats
 * as a crash.
 */
#include "FuzzSupport.h"

#include <Basalt/Trace.h>
#include <Basalt/TraceFilter.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace KorvFuzz {

namespace {

class QuietTraces : public Basalt::TraceFilter
{
public:
    bool filter(Basalt::Trace::Level level, const char* line, std::size_t) override
    {
        if (level == Basalt::Trace::Fatal) {
            std::fprintf(stderr, "fatal trace: %s\n", line);
            std::abort();
        }
        return false;
    }
    bool writes() const override { return true; }
    Basalt::Trace::Level minimumLevel() const override { return Basalt::Trace::Fatal; }
};

} // namespace

void quietTraces()
{
    // The initialiser of a local static runs once, so each fuzz input can call this without adding
    // another filter.
    static const bool installed = [] {
        Basalt::Trace::addFilter(std::make_shared<QuietTraces>());
        return true;
    }();
    (void)installed;
}

void fail(const char* promise, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, promise);
    std::abort();
}

} // namespace KorvFuzz
