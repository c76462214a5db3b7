/*
 * Carries rendered audio to the default sound devices by way of RtAudio. open() builds the RtAudio
 * object and its stream, start() sets the device thread calling D::callback, and the callback
 * hands each block to the owner's render(); stop() and close() undo these steps in reverse. The
 * device thread and the callers share the D object, with an atomic count of the blocks that
 * arrived with a bad status. Exceptions from opening, starting, stopping and closing are caught
 * and traced.
 */
#include <Audioweave/RtAudioDriver.h>

#include <Basalt/Trace.h>

#include <RtAudio.h>

#include <algorithm>
#include <atomic>
#include <exception>

namespace Audioweave {

class RtAudioDriver::D
{
public:
    static int callback(
        void* output, void* input, unsigned int frames, double streamTime, RtAudioStreamStatus status, void* user);
    static void errorCallback(RtAudioError::Type type, const std::string& text);

    bool openStream();

    // Back pointer set once in the constructor; the callback renders through it, so the driver
    // must outlive the stream and stay at its address.
    RtAudioDriver* owner = nullptr;
    Settings settings;
    // Written only after a stream has opened and not reset by close(), so it describes the last
    // stream that opened.
    Format format;
    std::unique_ptr<RtAudio> audio;
    std::atomic<int> xruns{0};
};

int RtAudioDriver::D::callback(
    void* output, void* input, unsigned int frames, double streamTime, RtAudioStreamStatus status, void* user)
{
    // RtAudio owns the device thread, so the thread can only be marked from inside; the
    // thread_local flag limits this to the first block on each thread.
    thread_local bool marked = false;
    if (!marked) {
        Basalt::Trace::setRealtimeThread(true);
        marked = true;
    }
    auto* self = static_cast<D*>(user);
    // A nonzero status reports an overflow or underflow. Relaxed order is enough, as the count
    // guards no other data.
    if (status != 0)
        self->xruns.fetch_add(1, std::memory_order_relaxed);
    const CallbackTime time{streamTime, Basalt::TimeStamp::currentTime()};
    self->owner->render(static_cast<const float*>(input), static_cast<float*>(output), static_cast<int>(frames), time);
    return 0;
}

void RtAudioDriver::D::errorCallback(RtAudioError::Type type, const std::string& text)
{
    if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING)
        Basalt::Trace::warning("RtAudioDriver # %s", text.c_str());
    else
        Basalt::Trace::error("RtAudioDriver # %s", text.c_str());
}

bool RtAudioDriver::D::openStream()
{
    audio = std::make_unique<RtAudio>();
    audio->showWarnings(false);
    if (audio->getDeviceCount() == 0) {
        Basalt::Trace::error("RtAudioDriver::open # No audio device was found");
        return false;
    }
    const unsigned int outputDevice = audio->getDefaultOutputDevice();
    const RtAudio::DeviceInfo outputInfo = audio->getDeviceInfo(outputDevice);
    if (!outputInfo.probed || outputInfo.outputChannels == 0) {
        Basalt::Trace::error("RtAudioDriver::open # There is no usable output device");
        return false;
    }
    RtAudio::StreamParameters outputParameters;
    outputParameters.deviceId = outputDevice;
    // Takes the smaller of wish and hardware: 6 channels wanted on a stereo device gives 2.
    outputParameters.nChannels = std::min<unsigned int>(settings.outputChannels, outputInfo.outputChannels);

    RtAudio::StreamParameters inputParameters;
    bool withInput = false;
    if (settings.inputChannels > 0) {
        const unsigned int inputDevice = audio->getDefaultInputDevice();
        const RtAudio::DeviceInfo inputInfo = audio->getDeviceInfo(inputDevice);
        withInput = inputInfo.probed && inputInfo.inputChannels > 0;
        inputParameters.deviceId = inputDevice;
        inputParameters.nChannels = std::min<unsigned int>(settings.inputChannels, inputInfo.inputChannels);
        if (!withInput)
            Basalt::Trace::warning("RtAudioDriver::open # There is no input device; the graph hears silence");
    }

    unsigned int bufferFrames = static_cast<unsigned int>(settings.blockFrames);
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_SCHEDULE_REALTIME;
    options.streamName = "Strimbly";
    // Without the non-interleaved flag the buffers hold interleaved floats. bufferFrames goes in
    // as a wish and comes back as the size granted, so format must be filled in afterwards.
    audio->openStream(&outputParameters, withInput ? &inputParameters : nullptr, RTAUDIO_FLOAT32, 44100, &bufferFrames,
        &D::callback, this, &options, &D::errorCallback);
    // With an error callback installed, RtAudio reports failures there instead of throwing, so the
    // open state decides.
    if (!audio->isStreamOpen()) {
        Basalt::Trace::error("RtAudioDriver::open # The stream on %s could not be opened", outputInfo.name.c_str());
        return false;
    }
    format = Format{44100, withInput ? static_cast<int>(inputParameters.nChannels) : 0,
        static_cast<int>(outputParameters.nChannels), static_cast<int>(bufferFrames)};
    Basalt::Trace::info("RtAudioDriver::open # %s: %d inputs, %d outputs, %d frames per block", outputInfo.name.c_str(),
        format.inputChannels, format.outputChannels, format.blockFrames);
    return true;
}

RtAudioDriver::RtAudioDriver()
    : RtAudioDriver(Settings())
{ }

RtAudioDriver::RtAudioDriver(Settings settings)
    : d(std::make_unique<D>())
{
    d->owner = this;
    d->settings = settings;
}

RtAudioDriver::~RtAudioDriver()
{
    // The stream must be gone before d is freed, for the callback works on a raw pointer to it.
    stop();
    close();
}

QByteArray RtAudioDriver::name() const
{
    return QByteArrayLiteral("rtaudio");
}

bool RtAudioDriver::open()
{
    if (d->audio && d->audio->isStreamOpen())
        return true;
    try {
        if (d->openStream())
            return true;
    } catch (const std::exception& exception) {
        Basalt::Trace::error("RtAudioDriver::open # %s", exception.what());
    }
    // Reached after a plain false as well as after an exception, so a failed open leaves no
    // half-built RtAudio object behind.
    d->audio.reset();
    return false;
}

AudioDriver::Format RtAudioDriver::format() const
{
    return d->format;
}

bool RtAudioDriver::start()
{
    if (!d->audio || !d->audio->isStreamOpen()) {
        Basalt::Trace::error("RtAudioDriver::start # The stream is not open");
        return false;
    }
    try {
        d->audio->startStream();
    } catch (const std::exception& exception) {
        Basalt::Trace::error("RtAudioDriver::start # %s", exception.what());
        return false;
    }
    return d->audio->isStreamRunning();
}

void RtAudioDriver::stop()
{
    if (!d->audio || !d->audio->isStreamRunning())
        return;
    try {
        d->audio->stopStream();
    } catch (const std::exception& exception) {
        Basalt::Trace::error("RtAudioDriver::stop # %s", exception.what());
    }
    // exchange reads and clears in one step, so the next run counts afresh and xrunCount() is back
    // at 0 after this.
    if (const int xruns = d->xruns.exchange(0))
        Basalt::Trace::warning("RtAudioDriver::stop # %d blocks came late or were lost", xruns);
}

void RtAudioDriver::close()
{
    if (!d->audio)
        return;
    try {
        if (d->audio->isStreamOpen())
            d->audio->closeStream();
    } catch (const std::exception& exception) {
        Basalt::Trace::error("RtAudioDriver::close # %s", exception.what());
    }
    d->audio.reset();
}

int RtAudioDriver::xrunCount() const
{
    return d->xruns.load();
}

} // namespace Audioweave
