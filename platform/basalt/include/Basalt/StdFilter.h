#pragma once

#include <Basalt/TraceFilter.h>
#include <Basalt/basalt_export.h>

#include <QString>

#include <memory>

namespace Basalt {

// Writes lines to standard error and, once setTraceFile() was called, to a file. Lines are handed to
// a writer thread through a bounded queue, so a trace from the audio thread never waits for a disk
// or a terminal: when the queue is full a thread marked realtime drops its line and counts it, while
// other threads wait for room, so their lines are never lost.
class BASALT_EXPORT StdFilter : public TraceFilter
{
public:
    explicit StdFilter(bool toStandardError = true);
    ~StdFilter() override;

    // Appends to the file; returns false (with a trace) when it cannot be opened.
    [[nodiscard]] bool setTraceFile(const QString& path);

    bool filter(Trace::Level level, const char* line, std::size_t length) override;
    bool writes() const override { return true; }
    void flush() override;

    // Lines realtime threads dropped because the queue was full.
    unsigned long long droppedLines() const;

private:
    class D;
    std::unique_ptr<D> d;
};

} // namespace Basalt
