#pragma once

#include <Audioweave/AudioDriver.h>
#include <Audioweave/audioweave_export.h>

#include <QString>

#include <cstdint>
#include <memory>

namespace Audioweave {

// The driver without a sound card: input from a WAV file or silence, output to a WAV file (32-bit
// float, so it holds exactly what the graph produced) or discarded. Its blocks are pumped by the
// caller (tests: deterministic, block by block) or run on a thread of its own, paced in real time or
// as fast as possible. The files are read and written between blocks, outside the graph's
// processing.
class AUDIOWEAVE_EXPORT OfflineDriver : public AudioDriver
{
public:
    enum class Pacing {
        Pumped, // blocks run only inside pump(), on the caller's thread
        RealTime, // a thread renders one block per block duration
        AsFastAsPossible, // a thread renders block after block
    };

    struct Settings
    {
        QString inputPath; // empty: silence; else a 44100 Hz file whose channels are the inputs
        QString outputPath; // empty: discarded
        int inputChannels = 1; // without an input file
        int outputChannels = 2;
        int blockFrames = 512;
        Pacing pacing = Pacing::Pumped;
        // The stream ends after this many frames (0: no limit) or at the input file's end.
        std::int64_t frameLimit = 0;
    };

    OfflineDriver();
    explicit OfflineDriver(Settings settings);
    ~OfflineDriver() override;

    QByteArray name() const override;
    [[nodiscard]] bool open() override;
    Format format() const override;
    [[nodiscard]] bool start() override;
    void stop() override;
    void close() override;

    // Pumped pacing, after start: renders up to blockCount blocks on the calling thread; returns the
    // frames rendered (fewer at the stream's end, 0 after it).
    std::int64_t pump(int blockCount = 1);

    // Paced modes: blocks until the stream has ended (true) or the time-out passed (false).
    bool waitUntilFinished(int timeoutMilliseconds);
    bool isFinished() const;
    std::int64_t framesRendered() const;

private:
    class D;
    std::unique_ptr<D> d;
};

} // namespace Audioweave
