#pragma once

#include <Audioweave/CallbackTime.h>
#include <Audioweave/audioweave_export.h>
#include <Patterns/NotCopyable.h>

#include <QByteArray>

#include <functional>

namespace Audioweave {

// A source of audio callbacks: a sound card (RtAudioDriver) or a file and a clock (OfflineDriver).
// DSPNetwork::startDriver opens it, installs the graph as its renderer and starts it; stopDriver
// stops and closes it. open, start, stop and close run on the caller's thread (the GUI thread).
class AUDIOWEAVE_EXPORT AudioDriver : private Patterns::NotCopyable
{
public:
    struct Format
    {
        int sampleRate = 44100;
        int inputChannels = 1;
        int outputChannels = 2;
        // The most frames one callback hands over.
        int blockFrames = 512;
    };

    // Audio thread: interleaved input (inputChannels per frame; null means silence) and output
    // (outputChannels per frame) of one callback.
    using Renderer = std::function<void(const float* input, float* output, int frames, const CallbackTime& time)>;

    virtual ~AudioDriver();

    virtual QByteArray name() const = 0;
    // Opens the device or files; false, with a trace, when that is not possible.
    [[nodiscard]] virtual bool open() = 0;
    // Valid after a successful open.
    virtual Format format() const = 0;
    // Callbacks begin (for a pumped offline driver: may begin); false, with a trace, when they cannot.
    [[nodiscard]] virtual bool start() = 0;
    // Returns when no callback runs any more.
    virtual void stop() = 0;
    virtual void close() = 0;

    // Set while the driver is stopped.
    void setRenderer(Renderer renderer);

protected:
    // The driver's audio thread, once per callback. Outputs silence without a renderer.
    void render(const float* input, float* output, int frames, const CallbackTime& time);

private:
    Renderer m_renderer;
};

} // namespace Audioweave
