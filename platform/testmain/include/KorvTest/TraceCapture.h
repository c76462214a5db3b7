#pragma once

#include <Basalt/Trace.h>

#include <QByteArray>
#include <QList>

#include <memory>
#include <mutex>

namespace KorvTest {

// Records every trace line, whatever its level, while it lives; the lines still reach the other
// filters. For tests that assert what was traced.
class TraceCapture
{
public:
    struct Line
    {
        Basalt::Trace::Level level;
        QByteArray text;
    };

    TraceCapture();
    ~TraceCapture();

    QList<Line> lines() const;
    void clear();

    // Lines at the level whose text contains the fragment.
    int count(Basalt::Trace::Level level, const QByteArray& fragment) const;
    bool contains(Basalt::Trace::Level level, const QByteArray& fragment) const { return count(level, fragment) > 0; }
    // Lines at the level or above.
    int countAtLeast(Basalt::Trace::Level level) const;
    // All lines, one per row with their level, for failure messages.
    QByteArray dump() const;

private:
    class Recorder;
    std::shared_ptr<Recorder> m_recorder;
};

} // namespace KorvTest
