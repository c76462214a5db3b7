/*
 * Keeps a recorder among the trace filters for the capture's lifetime and answers queries from its
 * list. Recording and reading share the recorder's mutex, while counts and dumps work on the copy
 * that lines() returns.
 */
#include <KorvTest/TraceCapture.h>

#include <Basalt/TraceFilter.h>

#include <limits>

namespace KorvTest {

class TraceCapture::Recorder : public Basalt::TraceFilter
{
public:
    bool filter(Basalt::Trace::Level level, const char* line, std::size_t length) override
    {
        std::lock_guard lock(mutex);
        lines.append({level, QByteArray(line, static_cast<qsizetype>(length))});
        return true;
    }

    mutable std::mutex mutex;
    QList<Line> lines;
};

TraceCapture::TraceCapture()
    : m_recorder(std::make_shared<Recorder>())
{
    // The negated max is the lowest finite float; min() would be the smallest positive normal one.
    Basalt::Trace::addFilter(m_recorder, -std::numeric_limits<float>::max());
}

TraceCapture::~TraceCapture()
{
    Basalt::Trace::removeFilter(m_recorder);
}

QList<TraceCapture::Line> TraceCapture::lines() const
{
    std::lock_guard lock(m_recorder->mutex);
    return m_recorder->lines;
}

void TraceCapture::clear()
{
    std::lock_guard lock(m_recorder->mutex);
    m_recorder->lines.clear();
}

int TraceCapture::count(Basalt::Trace::Level level, const QByteArray& fragment) const
{
    int found = 0;
    // lines() takes the mutex itself and it is not recursive, so holding it around this loop would
    // deadlock.
    for (const Line& line : lines()) {
        if (line.level == level && line.text.contains(fragment))
            ++found;
    }
    return found;
}

int TraceCapture::countAtLeast(Basalt::Trace::Level level) const
{
    int found = 0;
    for (const Line& line : lines()) {
        if (line.level >= level)
            ++found;
    }
    return found;
}

QByteArray TraceCapture::dump() const
{
    QByteArray text;
    for (const Line& line : lines())
        text += QByteArray(Basalt::Trace::levelName(line.level)) + ": " + line.text + '\n';
    return text;
}

} // namespace KorvTest
