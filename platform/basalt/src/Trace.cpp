#include <Basalt/SeverityFilter.h>
#include <Basalt/StdFilter.h>
#include <Basalt/Trace.h>
#include <Basalt/TraceFilter.h>

#include <QByteArray>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace Basalt {

namespace {

struct Chain
{
    std::multimap<float, std::shared_ptr<TraceFilter>> byKey;
    std::vector<TraceFilter*> ordered;
    bool hasWriter = false;
};

// The chain, its mutex and the retired chains are never destroyed: threads that outlive main (a
// graph's worker finishing its last step) may trace while static destructors run, and a destroyed
// chain would be read after it was freed.
std::atomic<std::shared_ptr<const Chain>>& currentChain()
{
    static auto* chain = new std::atomic<std::shared_ptr<const Chain>>(std::make_shared<const Chain>());
    return *chain;
}

std::mutex& chainEditMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Chains replaced while a tracing thread may still hold them. Whoever drops the last reference to a
// chain frees it and destroys the filters removed with it, and a writer's destructor waits for its
// thread: so a chain is let go here, by the next change of the filters, once nobody else holds it,
// never by a tracing thread, which may be the audio thread. Guarded by chainEditMutex().
std::vector<std::shared_ptr<const Chain>>& retiredChains()
{
    static auto* chains = new std::vector<std::shared_ptr<const Chain>>;
    return *chains;
}

void publish(std::multimap<float, std::shared_ptr<TraceFilter>> byKey)
{
    auto chain = std::make_shared<Chain>();
    chain->byKey = std::move(byKey);
    for (const auto& [key, filter] : chain->byKey) {
        chain->ordered.push_back(filter.get());
        chain->hasWriter = chain->hasWriter || filter->writes();
    }
    std::shared_ptr<const Chain> previous = currentChain().exchange(std::move(chain));
    // A replaced chain is never handed out again, so once only this list holds it, that stays so.
    std::vector<std::shared_ptr<const Chain>>& retired = retiredChains();
    std::erase_if(retired, [](const std::shared_ptr<const Chain>& old) { return old.use_count() == 1; });
    retired.push_back(std::move(previous));
}

// Where lines go while nobody installed a writing filter: warnings and worse to standard error, or
// the level named by KORV_TRACE_LEVEL (debug, info, warning, error) for a developer's run.
Trace::Level defaultOutputLevel()
{
    static const Trace::Level level = [] {
        const char* value = std::getenv("KORV_TRACE_LEVEL");
        if (!value)
            return Trace::Warning;
        const std::string text(value);
        if (text == "debug")
            return Trace::Debug;
        if (text == "info")
            return Trace::Info;
        if (text == "error")
            return Trace::Error;
        return Trace::Warning;
    }();
    return level;
}

StdFilter& defaultOutput()
{
    // Never destroyed: traces may come from static destructors after this function's statics died.
    static StdFilter* output = [] {
        auto* filter = new StdFilter(true);
        std::atexit([] { defaultOutput().flush(); });
        return filter;
    }();
    return *output;
}

// The lowest level of a line that some looking or writing stage would see.
Trace::Level lowestWantedLevel(const Chain& chain)
{
    int gate = Trace::Debug;
    int wanted = Trace::Fatal + 1;
    for (const TraceFilter* filter : chain.ordered) {
        const int own = filter->minimumLevel();
        if (dynamic_cast<const SeverityFilter*>(filter)) {
            gate = std::max(gate, own);
            continue;
        }
        wanted = std::min(wanted, std::max(gate, own));
    }
    if (!chain.hasWriter)
        wanted = std::min(wanted, std::max<int>(gate, defaultOutputLevel()));
    return static_cast<Trace::Level>(std::min<int>(wanted, Trace::Fatal));
}

void dispatch(const Chain& chain, Trace::Level level, const char* line, std::size_t length)
{
    for (TraceFilter* filter : chain.ordered) {
        if (!filter->filter(level, line, length))
            return;
    }
    if (!chain.hasWriter && level >= defaultOutputLevel())
        defaultOutput().filter(level, line, length);
}

void writeV(Trace::Level level, const char* format, va_list args)
{
    const std::shared_ptr<const Chain> chain = currentChain().load();
    if (level < lowestWantedLevel(*chain))
        return;

    // Most lines fit the stack buffer, so tracing from the audio thread does not allocate.
    char buffer[1024];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (needed < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<std::size_t>(needed) < sizeof(buffer)) {
        va_end(copy);
        dispatch(*chain, level, buffer, static_cast<std::size_t>(needed));
        return;
    }
    std::string longLine(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(longLine.data(), longLine.size(), format, copy);
    va_end(copy);
    dispatch(*chain, level, longLine.data(), static_cast<std::size_t>(needed));
}

} // namespace

#define KORV_TRACE_BODY(level)                                                                                         \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    writeV(level, format, args);                                                                                       \
    va_end(args)

void Trace::debug(const char* format, ...)
{
    KORV_TRACE_BODY(Debug);
}

void Trace::info(const char* format, ...)
{
    KORV_TRACE_BODY(Info);
}

void Trace::warning(const char* format, ...)
{
    KORV_TRACE_BODY(Warning);
}

void Trace::error(const char* format, ...)
{
    KORV_TRACE_BODY(Error);
}

void Trace::fatal(const char* format, ...)
{
    KORV_TRACE_BODY(Fatal);
    flush();
}

void Trace::write(Level level, const char* format, ...)
{
    KORV_TRACE_BODY(level);
}

#undef KORV_TRACE_BODY

void Trace::initialize(int flags)
{
    if (flags & InitSeverity)
        addFilter(std::make_shared<SeverityFilter>(Info), 0.0f);
    if (flags & InitStandardError)
        addFilter(std::make_shared<StdFilter>(true), 1.0f);
}

void Trace::addFilter(const std::shared_ptr<TraceFilter>& filter, float key)
{
    if (!filter)
        return;
    std::lock_guard lock(chainEditMutex());
    auto byKey = currentChain().load()->byKey;
    byKey.emplace(key, filter);
    publish(std::move(byKey));
}

void Trace::removeFilter(const std::shared_ptr<TraceFilter>& filter)
{
    std::lock_guard lock(chainEditMutex());
    auto byKey = currentChain().load()->byKey;
    for (auto it = byKey.begin(); it != byKey.end();) {
        if (it->second == filter)
            it = byKey.erase(it);
        else
            ++it;
    }
    publish(std::move(byKey));
}

std::multimap<float, std::shared_ptr<TraceFilter>> Trace::filters()
{
    return currentChain().load()->byKey;
}

bool Trace::isDebugOutputEnabled()
{
    const std::shared_ptr<const Chain> chain = currentChain().load();
    int gate = Debug;
    for (const TraceFilter* filter : chain->ordered) {
        if (dynamic_cast<const SeverityFilter*>(filter))
            gate = std::max<int>(gate, filter->minimumLevel());
        else if (filter->writes() && gate <= Debug && filter->minimumLevel() <= Debug)
            return true;
    }
    return !chain->hasWriter && gate <= Debug && defaultOutputLevel() <= Debug;
}

void Trace::flush()
{
    const std::shared_ptr<const Chain> chain = currentChain().load();
    for (TraceFilter* filter : chain->ordered)
        filter->flush();
    if (!chain->hasWriter)
        defaultOutput().flush();
}

namespace {
thread_local bool t_realtimeThread = false;
}

void Trace::setRealtimeThread(bool realtime)
{
    t_realtimeThread = realtime;
}

bool Trace::isRealtimeThread()
{
    return t_realtimeThread;
}

const char* Trace::levelName(Level level)
{
    switch (level) {
    case Debug:
        return "debug";
    case Info:
        return "info";
    case Warning:
        return "warning";
    case Error:
        return "error";
    case Fatal:
        return "fatal";
    }
    return "unknown";
}

} // namespace Basalt
