/*
 * Writes trace lines to standard error, a file or both from a thread of its own, so a tracing
 * thread usually just copies its line. push() stores the line in a ring of entries under one
 * mutex; writeLoop() takes entries out in order, writes them without that mutex and counts them,
 * which is what flush() waits for. When the ring is full, ordinary threads wait and realtime
 * threads drop the line. A second mutex guards the file, so it can be replaced while lines are
 * being written.
 */
#include <Basalt/StdFilter.h>

#include <QFile>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace Basalt {

namespace {

constexpr std::size_t queueLength = 512;
constexpr std::size_t inlineTextBytes = 960;
// Bounds the time a realtime thread spends trying for the mutex before it gives up the line.
constexpr int realtimeLockAttempts = 64;

struct Entry
{
    Trace::Level level = Trace::Debug;
    std::chrono::system_clock::time_point when;
    std::size_t length = 0;
    std::array<char, inlineTextBytes> text;
    std::string longText; // only for lines that do not fit inline; such lines come from ordinary threads
};

char levelLetter(Trace::Level level)
{
    static const char letters[] = {'D', 'I', 'W', 'E', 'F'};
    return (level >= Trace::Debug && level <= Trace::Fatal) ? letters[level] : '?';
}

} // namespace

class StdFilter::D
{
public:
    explicit D(bool alsoToStandardError)
        : toStandardError(alsoToStandardError)
        , writer([this] { writeLoop(); })
    { }

    ~D()
    {
        {
            // Set under the mutex, or the writer could test its condition, miss the notification
            // and sleep on.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        // The writer empties the ring before it ends, so the file may be closed after the join and
        // not earlier.
        writer.join();
        if (file)
            std::fclose(file);
    }

    bool push(Trace::Level level, const char* line, std::size_t length)
    {
        std::unique_lock lock(mutex, std::defer_lock);
        if (Trace::isRealtimeThread()) {
            // A realtime thread neither blocks on the mutex nor waits for room; both cases count
            // as a dropped line.
            if (!tryLockBriefly(lock) || count == queueLength) {
                ++droppedCount;
                return false;
            }
        } else {
            lock.lock();
            room.wait(lock, [this] { return count < queueLength || stopping; });
            if (stopping)
                return false;
        }
        // The first free slot, wrapping at the end: head 510 and count 5 give 515 % 512 = 3.
        Entry& entry = queue[(head + count) % queueLength];
        entry.level = level;
        // Taken here, so the printed time is when the line was traced, not when it was written.
        entry.when = std::chrono::system_clock::now();
        entry.length = length;
        if (length <= inlineTextBytes) {
            std::memcpy(entry.text.data(), line, length);
            entry.longText.clear();
        } else {
            entry.longText.assign(line, length);
        }
        ++count;
        ++enqueued;
        lock.unlock();
        wake.notify_one();
        return true;
    }

    void flush()
    {
        std::unique_lock lock(mutex);
        // Fixed at the call: with 7 lines enqueued it waits for written to reach 7, and later
        // lines do not prolong the wait. Dropped lines are not in enqueued, so they cannot hold it
        // up.
        const unsigned long long target = enqueued;
        drained.wait(lock, [&] { return written >= target || stopping; });
    }

    bool openFile(const QString& path)
    {
        // Opened before the old file is closed, so a failure leaves the old one in use.
        std::FILE* opened = std::fopen(QFile::encodeName(path).constData(), "a");
        if (!opened)
            return false;
        std::lock_guard lock(fileMutex);
        if (file)
            std::fclose(file);
        file = opened;
        return true;
    }

    unsigned long long dropped() const { return droppedCount.load(); }

private:
    bool tryLockBriefly(std::unique_lock<std::mutex>& lock)
    {
        for (int attempt = 0; attempt < realtimeLockAttempts; ++attempt) {
            if (lock.try_lock())
                return true;
        }
        return false;
    }

    void writeLoop()
    {
        Entry local;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return count > 0 || stopping; });
                // Stopping ends the loop only once the ring is empty, so lines already accepted
                // are still written.
                if (count == 0 && stopping)
                    return;
                Entry& front = queue[head];
                // The entry is copied out so that the slow output happens without the mutex and
                // the slot can be reused meanwhile.
                local.level = front.level;
                local.when = front.when;
                local.length = front.length;
                // Copies just the used bytes; a long text is swapped, which moves it without
                // copying.
                if (front.length <= inlineTextBytes)
                    std::memcpy(local.text.data(), front.text.data(), front.length);
                else
                    local.longText.swap(front.longText);
                head = (head + 1) % queueLength;
                --count;
            }
            room.notify_one();
            writeEntry(local);
            {
                // Counted after writeEntry(), so flush() does not return while a line is still on
                // its way out.
                std::lock_guard lock(mutex);
                ++written;
            }
            drained.notify_all();
        }
    }

    void writeEntry(const Entry& entry)
    {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(entry.when);
        const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(entry.when.time_since_epoch()) % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        // Holds text such as "14:03:07.042 W ", 15 characters and the terminator.
        char prefix[32];
        std::snprintf(prefix, sizeof(prefix), "%02d:%02d:%02d.%03d %c ", local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int>(millis.count()), levelLetter(entry.level));
        const char* text = entry.length <= inlineTextBytes ? entry.text.data() : entry.longText.data();
        if (toStandardError)
            writeLine(stderr, prefix, text, entry.length);
        std::lock_guard lock(fileMutex);
        if (file) {
            writeLine(file, prefix, text, entry.length);
            // Flushed per line, so the file is current even if the process ends abruptly.
            std::fflush(file);
        }
    }

    static void writeLine(std::FILE* out, const char* prefix, const char* text, std::size_t length)
    {
        std::fputs(prefix, out);
        std::fwrite(text, 1, length, out);
        std::fputc('\n', out);
    }

    const bool toStandardError;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable room;
    std::condition_variable drained;
    std::array<Entry, queueLength> queue;
    std::size_t head = 0;
    std::size_t count = 0;
    unsigned long long enqueued = 0;
    unsigned long long written = 0;
    std::atomic<unsigned long long> droppedCount{0};
    bool stopping = false;
    // Separate from the ring's mutex, so file output and openFile() do not hold up push().
    std::mutex fileMutex;
    std::FILE* file = nullptr;
    std::thread writer; // last: it starts running in the constructor and uses the members above
};

StdFilter::StdFilter(bool toStandardError)
    : d(std::make_unique<D>(toStandardError))
{ }

StdFilter::~StdFilter() = default;

bool StdFilter::setTraceFile(const QString& path)
{
    if (d->openFile(path))
        return true;
    Trace::error("StdFilter::setTraceFile # Could not open %s", qUtf8Printable(path));
    return false;
}

bool StdFilter::filter(Trace::Level level, const char* line, std::size_t length)
{
    // The result is ignored: a line dropped here still passes on to later filters.
    d->push(level, line, length);
    return true;
}

void StdFilter::flush()
{
    d->flush();
}

unsigned long long StdFilter::droppedLines() const
{
    return d->dropped();
}

} // namespace Basalt
