#pragma once

#include <Audioweave/AudioDriver.h>
#include <Audioweave/audioweave_export.h>

#include <memory>

namespace Audioweave {

// The sound card through RtAudio (ALSA, PulseAudio or JACK): a duplex stream of 32-bit floats at
// 44100 Hz on the default devices; output only, with a warning, when there is no input device.
// Without a usable output device open() fails with a trace.
class AUDIOWEAVE_EXPORT RtAudioDriver : public AudioDriver
{
public:
    struct Settings
    {
        int inputChannels = 1;
        int outputChannels = 2;
        int blockFrames = 512;
    };

    RtAudioDriver();
    explicit RtAudioDriver(Settings settings);
    ~RtAudioDriver() override;

    QByteArray name() const override;
    [[nodiscard]] bool open() override;
    Format format() const override;
    [[nodiscard]] bool start() override;
    void stop() override;
    void close() override;

    // Callbacks in which the device reported an input overflow or output underflow.
    int xrunCount() const;

private:
    class D;
    std::unique_ptr<D> d;
};

} // namespace Audioweave
