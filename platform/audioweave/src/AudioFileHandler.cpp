/*
 * Writes audio files without making the thread that produces the frames wait for the disk. Frames
 * are converted to float and pushed into their handle's ring; one writer thread wakes about every
 * 10 ms, empties the rings into the files and closes those given back. A handle comes from
 * writeFile, is fed by one thread and is returned through done, after which the writer owns it.
 * The mutex guards the list of handles, while the flags done and orphaned settle who deletes a
 * handle.
 */
#include <Audioweave/AudioFileHandler.h>

#include "FrameRing.h"

#include <Basalt/Trace.h>
#include <Basalt/WeakSingleton.h>
#include <Signalry/AudioFileInputUtil.h>
#include <Signalry/AudioFileOutputUtil.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace Audioweave {

namespace {

constexpr int ringSeconds = 4;
constexpr int maxChannels = 64;
constexpr std::size_t convertChunkSamples = 1024;
constexpr int copyFrames = 8192;
constexpr float normalizedPeak = 0.98855f; // -0.1 dB
// writeFrames does not signal the writer, so this interval decides how soon new frames are picked
// up; done and the destructor wake it early.
constexpr auto writerPollInterval = std::chrono::milliseconds(10);

// Integers are divided by the magnitude of their lowest value, so for Int16 -32768 becomes exactly
// -1.0 and 16384 becomes 0.5. memcpy is used because the bytes need not be aligned for their type.
float convertSample(const unsigned char* bytes, Basalt::AudioSampleFormat format)
{
    switch (format) {
    case Basalt::AudioSampleFormat::Int16: {
        std::int16_t value;
        std::memcpy(&value, bytes, sizeof(value));
        return static_cast<float>(value) / 32768.0f;
    }
    case Basalt::AudioSampleFormat::Int24: {
        // Three bytes, little-endian; shifted into the top of an int32 to carry the sign.
        const std::int32_t value = static_cast<std::int32_t>((static_cast<std::uint32_t>(bytes[0]) << 8)
            | (static_cast<std::uint32_t>(bytes[1]) << 16) | (static_cast<std::uint32_t>(bytes[2]) << 24));
        // The low byte is zero, so the 32-bit scale applies: bytes 00 00 40 give 0x40000000, which
        // is 0.5.
        return static_cast<float>(value) / 2147483648.0f;
    }
    case Basalt::AudioSampleFormat::Int32: {
        std::int32_t value;
        std::memcpy(&value, bytes, sizeof(value));
        return static_cast<float>(value) / 2147483648.0f;
    }
    case Basalt::AudioSampleFormat::Float64: {
        double value;
        std::memcpy(&value, bytes, sizeof(value));
        return static_cast<float>(value);
    }
    case Basalt::AudioSampleFormat::Float32:
        break;
    }
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

int bytesPerSample(Basalt::AudioSampleFormat format)
{
    switch (format) {
    case Basalt::AudioSampleFormat::Int16:
        return 2;
    case Basalt::AudioSampleFormat::Int24:
        return 3;
    case Basalt::AudioSampleFormat::Float64:
        return 8;
    case Basalt::AudioSampleFormat::Int32:
    case Basalt::AudioSampleFormat::Float32:
        break;
    }
    return 4;
}

// Relies on Int16 having the lowest value of the enum and Float64 the highest.
bool isKnownFormat(Basalt::AudioSampleFormat format)
{
    const int value = static_cast<int>(format);
    return value >= static_cast<int>(Basalt::AudioSampleFormat::Int16)
        && value <= static_cast<int>(Basalt::AudioSampleFormat::Float64);
}

// Returns 0 when no frame was read or all are silent, which close takes as nothing to scale.
float filePeak(const QString& path)
{
    Signalry::AudioFileInputUtil input(path);
    std::vector<float> chunk(static_cast<std::size_t>(copyFrames) * std::max(1, input.channelCount()));
    float peak = 0.0f;
    for (int read; (read = input.readFrames(chunk.data(), copyFrames)) > 0;) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(read) * input.channelCount(); ++i)
            peak = std::max(peak, std::fabs(chunk[i]));
    }
    return peak;
}

// Rewrites the file scaled, through a second file that replaces it only once it is complete.
bool scaleFile(const QString& path, int fileType, float gain)
{
    Signalry::AudioFileInputUtil input(path);
    if (!input.isOpen())
        return false;
    const QString scaledPath = path + QStringLiteral(".normalizing");
    {
        Signalry::AudioFileOutputUtil output(scaledPath, input.channelCount(), input.sampleRate(), fileType);
        if (!output.isOpen())
            return false;
        std::vector<float> chunk(static_cast<std::size_t>(copyFrames) * input.channelCount());
        for (int read; (read = input.readFrames(chunk.data(), copyFrames)) > 0;) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(read) * input.channelCount(); ++i)
                chunk[i] *= gain;
            if (!output.handle()->writeFrames(chunk.data(), read)) {
                QFile::remove(scaledPath);
                return false;
            }
        }
        if (!output.close()) {
            QFile::remove(scaledPath);
            return false;
        }
    }
    // QFile::rename refuses an existing target, so the original has to go first. If the rename
    // then fails, the audio remains under the .normalizing name.
    return QFile::remove(path) && QFile::rename(scaledPath, path);
}

} // namespace

class AudioFileHandler::Handle::D
{
public:
    D(std::unique_ptr<Signalry::AudioFileOutputUtil> output, QString path, int channels, int sampleRate, int fileType,
        Basalt::AudioSampleFormat format)
        : output(std::move(output))
        , path(std::move(path))
        , channels(channels)
        , fileType(fileType)
        , format(format)
        , ring(static_cast<std::size_t>(sampleRate) * channels * ringSeconds)
    { }

    // Reset when a write fails. drain then leaves the ring alone, so it fills up and further
    // frames are counted as dropped.
    std::unique_ptr<Signalry::AudioFileOutputUtil> output;
    const QString path;
    const int channels;
    const int fileType;
    const Basalt::AudioSampleFormat format;
    FrameRing ring;
    std::atomic<std::int64_t> dropped{0};
    std::atomic<bool> done{false};
    // Its handler went away before it was given back: the file is closed, and the handle waits for
    // done() so that its holder never writes into freed memory.
    std::atomic<bool> orphaned{false};
};

AudioFileHandler::Handle::Handle() = default;
AudioFileHandler::Handle::~Handle() = default;

bool AudioFileHandler::Handle::writeFrames(const void* frames, int frameCount)
{
    if (frameCount <= 0 || !frames)
        return frameCount == 0;
    const std::size_t samples = static_cast<std::size_t>(frameCount) * d->channels;
    // A block goes in whole or not at all; a partial one could end inside a frame and shift the
    // channels of everything after it.
    if (d->ring.freeSpace() < samples) {
        d->dropped.fetch_add(frameCount, std::memory_order_relaxed);
        return false;
    }
    if (d->format == Basalt::AudioSampleFormat::Float32)
        return d->ring.write(static_cast<const float*>(frames), samples);
    // Converted piece by piece on the stack; the room was checked for all of it, and only this thread
    // writes, so every piece fits.
    const auto* bytes = static_cast<const unsigned char*>(frames);
    const int width = bytesPerSample(d->format);
    // A fixed buffer avoids allocating on the caller's thread. 700 stereo frames are 1400 samples,
    // converted as pieces of 1024 and 376.
    float converted[convertChunkSamples];
    for (std::size_t done = 0; done < samples;) {
        const std::size_t count = std::min(convertChunkSamples, samples - done);
        for (std::size_t i = 0; i < count; ++i)
            converted[i] = convertSample(bytes + (done + i) * width, d->format);
        d->ring.write(converted, count);
        done += count;
    }
    return true;
}

int AudioFileHandler::Handle::channelCount() const
{
    return d->channels;
}

std::int64_t AudioFileHandler::Handle::droppedFrames() const
{
    return d->dropped.load();
}

// ---------------------------------------------------------------------------------------------------

class AudioFileHandler::D
{
public:
    ~D();

    void run();
    void drain(Handle& handle, std::vector<float>& buffer);
    // Finishes the file; the handle itself stays.
    void close(Handle& handle);
    void writeOut(bool everything);

    std::mutex mutex;
    std::condition_variable closedCondition;
    std::vector<Handle*> handles;
    std::counting_semaphore<> wake{0};
    std::atomic<bool> quit{false};
    std::thread writer;
};

AudioFileHandler::D::~D()
{
    // quit is set before the release, so the woken writer sees it and leaves its loop. The join
    // must precede the last writeOut, which reads the rings on this thread and has to be their
    // only reader.
    quit.store(true);
    wake.release();
    if (writer.joinable())
        writer.join();
    // Files nobody gave back are finished as well, so their frames are not lost.
    writeOut(true);
}

void AudioFileHandler::D::run()
{
    while (!quit.load()) {
        wake.try_acquire_for(writerPollInterval);
        writeOut(false);
    }
}

// Works on a copy of the list, so that slow file access does not hold the mutex against writeFile
// and waitUntilClosed. The copied pointers stay valid because a listed handle is deleted only
// here, and one thread at a time runs this.
void AudioFileHandler::D::writeOut(bool everything)
{
    std::vector<Handle*> current;
    {
        std::lock_guard lock(mutex);
        current = handles;
    }
    std::vector<float> buffer;
    for (Handle* handle : current) {
        // Read before draining: once done is seen, all frames of the holder are in the ring and
        // this drain takes them. Read afterwards, it could cover frames written since the drain,
        // and closing would lose them.
        const bool done = handle->d->done.load(std::memory_order_acquire);
        drain(*handle, buffer);
        if (!done && !everything)
            continue;
        if (!done)
            Basalt::Trace::warning(
                "AudioFileHandler # %s was never given back; it is closed now", handle->d->path.toUtf8().constData());
        close(*handle);
        {
            std::lock_guard lock(mutex);
            handles.erase(std::find(handles.begin(), handles.end(), handle));
            closedCondition.notify_all();
        }
        // Only once it has left the list: waitUntilClosed reads the handles in it. A handle still out
        // stays for its holder, who may go on writing into it; done() frees it.
        if (done)
            delete handle;
        else
            handle->d->orphaned.store(true, std::memory_order_release);
    }
}

void AudioFileHandler::D::drain(Handle& handle, std::vector<float>& buffer)
{
    Handle::D& data = *handle.d;
    // Rounded down because writeFrames may have added only part of a frame so far: 1024 samples of
    // a three-channel file are 341 frames, and the sample left over waits for the next pass.
    const std::size_t frames = data.ring.available() / data.channels;
    if (frames == 0 || !data.output)
        return;
    buffer.resize(frames * data.channels);
    data.ring.read(buffer.data(), buffer.size());
    if (!data.output->handle()->writeFrames(buffer.data(), static_cast<int>(frames)))
        data.output.reset();
}

void AudioFileHandler::D::close(Handle& handle)
{
    Handle::D& data = *handle.d;
    const QByteArray path = data.path.toUtf8();
    const bool written = data.output && data.output->handle() && data.output->handle()->framesWritten() > 0;
    const bool closed = data.output && data.output->close();
    if (const std::int64_t dropped = data.dropped.load())
        Basalt::Trace::warning("AudioFileHandler # %lld frames of %s were lost: the disk was too slow",
            static_cast<long long>(dropped), path.constData());
    // Normalizing reads the file back, so it must be closed first. A peak of 0.5 gives a gain of
    // 1.9771, and a peak of 2.0 is turned down by 0.4943. This runs on the writer thread, so the
    // rings of other files have to hold their frames meanwhile.
    if (closed && written && handle.m_normalize) {
        const float peak = filePeak(data.path);
        if (peak > 0.0f && !scaleFile(data.path, data.fileType, normalizedPeak / peak))
            Basalt::Trace::error("AudioFileHandler # %s could not be normalized", path.constData());
    }
    Basalt::Trace::debug("AudioFileHandler # %s is closed", path.constData());
}

std::shared_ptr<AudioFileHandler> AudioFileHandler::instance()
{
    // A weak pointer does not keep the handler alive: when its last holder lets go, the destructor
    // finishes the files still open.
    static std::weak_ptr<AudioFileHandler> s_instance;
    return Basalt::weakSingleton(s_instance, [] { return std::shared_ptr<AudioFileHandler>(new AudioFileHandler()); });
}

AudioFileHandler::AudioFileHandler()
    : d(std::make_unique<D>())
{ }

AudioFileHandler::~AudioFileHandler() = default;

void AudioFileHandler::start()
{
    // The lock keeps two simultaneous calls from creating two threads. It is not recursive, so
    // writeFile calls start before taking it.
    std::lock_guard lock(d->mutex);
    if (!d->writer.joinable())
        d->writer = std::thread([data = d.get()] { data->run(); });
}

// Opens the file and allocates the ring on the calling thread. Returns null for refused arguments
// or a file that cannot be opened; otherwise the holder must hand the handle to done and not
// delete it.
AudioFileHandler::Handle* AudioFileHandler::writeFile(
    const QByteArray& pathUtf8, int channels, int sampleRate, int fileType, Basalt::AudioSampleFormat sampleFormat)
{
    if (channels < 1 || channels > maxChannels || sampleRate < 1 || !isKnownFormat(sampleFormat)) {
        Basalt::Trace::error("AudioFileHandler::writeFile # %s: %d channels at %d Hz in sample format %d make no sense",
            pathUtf8.constData(), channels, sampleRate, static_cast<int>(sampleFormat));
        return nullptr;
    }
    const QString path = QString::fromUtf8(pathUtf8);
    auto output = std::make_unique<Signalry::AudioFileOutputUtil>(path, channels, sampleRate, fileType);
    if (!output->isOpen()) {
        Basalt::Trace::error("AudioFileHandler::writeFile # Could not open %s", pathUtf8.constData());
        return nullptr;
    }
    auto* handle = new Handle();
    handle->d = std::make_unique<Handle::D>(std::move(output), path, channels, sampleRate, fileType, sampleFormat);
    start();
    std::lock_guard lock(d->mutex);
    d->handles.push_back(handle);
    return handle;
}

void AudioFileHandler::done(Handle* handle)
{
    if (!handle)
        return;
    if (handle->d->orphaned.load(std::memory_order_acquire)) {
        delete handle; // its own handler is gone, so nothing else reads it
        return;
    }
    // From here on the writer may delete the handle at any moment, so neither this method nor the
    // caller may touch it again.
    handle->d->done.store(true, std::memory_order_release);
    d->wake.release();
}

bool AudioFileHandler::waitUntilClosed(int timeoutMilliseconds)
{
    std::unique_lock lock(d->mutex);
    // Waits only for handles already given back; those still in use do not hold it up, and with
    // none pending it returns true at once. A handle leaves the list after closing and
    // normalizing, so true means those steps are over, even if they failed.
    return d->closedCondition.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [this] {
        return std::none_of(d->handles.begin(), d->handles.end(),
            [](Handle* handle) { return handle->d->done.load(std::memory_order_acquire); });
    });
}

} // namespace Audioweave
