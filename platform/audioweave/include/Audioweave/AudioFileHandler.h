#pragma once

#include <Audioweave/audioweave_export.h>
#include <Basalt/AudioSampleFormat.h>
#include <Patterns/NotCopyable.h>

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Audioweave {

// Writes audio files from the audio thread. writeFile opens a file and hands out a handle; the audio
// thread hands frames to the handle, which copies them into a lock-free ring; a writer thread of the
// handler moves them into the file with libsndfile. done gives the handle back: the writer writes
// what is left, closes the file and deletes the handle.
class AUDIOWEAVE_EXPORT AudioFileHandler : private Patterns::NotCopyable
{
public:
    class AUDIOWEAVE_EXPORT Handle : private Patterns::NotCopyable
    {
    public:
        ~Handle();

        // One thread (the audio thread) hands frameCount interleaved frames in the handle's sample
        // format. Never waits or allocates: when the ring has no room (the disk is far behind) the
        // frames are dropped and counted. False when they were dropped.
        bool writeFrames(const void* frames, int frameCount);

        int channelCount() const;
        std::int64_t droppedFrames() const;

        // When the file is closed, scale it so that its peak is at full scale (-0.1 dB). Set by
        // default; clear it before the first frames to keep the levels as recorded.
        bool m_normalize = true;

    private:
        friend class AudioFileHandler;
        Handle();
        class D;
        std::unique_ptr<D> d;
    };

    // The handler, created when nobody holds one; it lives while someone holds it. When the last holder
    // lets go, files not given back are finished and closed, but their handles stay valid (frames
    // handed to them are dropped) until they are given back to any handler.
    static std::shared_ptr<AudioFileHandler> instance();
    // Writes what is left of every file and closes them.
    ~AudioFileHandler();

    // Starts the writer thread; calling it again does nothing. writeFile starts it too.
    void start();

    // Creates the file (any thread but the audio thread): fileType in libsndfile's numbering
    // (0x10003: WAV, 24-bit PCM), frames handed in as sampleFormat. Null, traced, on failure.
    [[nodiscard]] Handle* writeFile(
        const QByteArray& pathUtf8, int channels, int sampleRate, int fileType, Basalt::AudioSampleFormat sampleFormat);

    // Gives the handle back; the caller must not touch it afterwards. Lock-free, from any thread.
    void done(Handle* handle);

    // Blocks until every file given back so far is closed (tests).
    bool waitUntilClosed(int timeoutMilliseconds);

private:
    AudioFileHandler();

    class D;
    std::unique_ptr<D> d;
};

} // namespace Audioweave
