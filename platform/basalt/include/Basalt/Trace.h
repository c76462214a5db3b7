#pragma once

#include <Basalt/basalt_export.h>

#include <map>
#include <memory>

namespace Basalt {

class TraceFilter;

// Process-wide trace output. Every line is printf-style text that begins "Class::function # ".
// Lines pass the installed filters in the order of their keys; a filter may stop a line, write it
// somewhere or only look at it. With no writing filter installed, warnings and worse go to standard
// error, so a library used on its own still reports its failures.
class BASALT_EXPORT Trace
{
public:
    enum Level { Debug = 0, Info = 1, Warning = 2, Error = 3, Fatal = 4 };

    // Flags of initialize().
    enum InitFlag {
        InitStandardError = 1, // a StdFilter that writes to standard error
        InitSeverity = 2, // a SeverityFilter in front of it, letting info and worse through
    };

    static void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Traces and returns: what happens after a state that must never occur is the caller's business.
    static void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void write(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

    static void initialize(int flags);

    // Filters are kept in a multimap by key; lines pass them from the lowest key up.
    static void addFilter(const std::shared_ptr<TraceFilter>& filter, float key = 0.0f);
    static void removeFilter(const std::shared_ptr<TraceFilter>& filter);
    static std::multimap<float, std::shared_ptr<TraceFilter>> filters();

    // True when a debug line would reach a writing filter. Callers use it to skip building
    // expensive debug text.
    static bool isDebugOutputEnabled();

    // Waits until every line handed to a writing filter so far has been written.
    static void flush();

    static const char* levelName(Level level);

    // A thread that must never wait (the audio callback) marks itself: its lines are dropped when
    // a writer's queue is full, where other threads wait for room.
    static void setRealtimeThread(bool realtime);
    static bool isRealtimeThread();
};

} // namespace Basalt
