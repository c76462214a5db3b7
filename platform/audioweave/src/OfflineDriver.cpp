/*
 * Drives the graph without a sound card, with optional files as input and output. After open and
 * start, blocks are rendered either by a thread of its own, paced or as fast as it can, or by the
 * caller through pump. Both ways go through renderBlock, which reads the input, calls render,
 * writes the output and marks the end when the input or the frame limit runs out. The count of
 * rendered frames serves as the stream's clock.
 */
#include <Audioweave/OfflineDriver.h>

#include <Basalt/Trace.h>
#include <Signalry/AudioFileInputUtil.h>
#include <Signalry/AudioFileOutputUtil.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Audioweave {

namespace {

constexpr int maxBlockFrames = 16384;
constexpr int maxChannels = 64;

} // namespace

class OfflineDriver::D
{
public:
    D(OfflineDriver& owner, Settings settings)
        : owner(owner)
        , settings(std::move(settings))
    { }

    bool openInput();
    bool openOutput();
    std::int64_t renderBlock();
    void runPaced();
    void finish();

    OfflineDriver& owner;
    const Settings settings;
    Format format;
    bool opened = false;
    bool started = false;
    std::unique_ptr<Signalry::AudioFileInputUtil> input;
    std::unique_ptr<Signalry::AudioFileOutputUtil> output;
    std::vector<float> inputBlock;
    std::vector<float> outputBlock;
    Basalt::TimeStamp startStamp;
    std::atomic<std::int64_t> framesRendered{0};
    std::atomic<bool> stopRequested{false};
    std::thread thread;

    mutable std::mutex finishMutex;
    std::condition_variable finishCondition;
    bool finished = false;
};

// Has to run before the blocks are allocated, because the file's channel count replaces the one
// from the settings. Nothing resamples here, so another rate is refused.
bool OfflineDriver::D::openInput()
{
    format.inputChannels = settings.inputChannels;
    if (settings.inputPath.isEmpty())
        return true;
    input = std::make_unique<Signalry::AudioFileInputUtil>(settings.inputPath);
    if (!input->isOpen())
        return false;
    if (input->sampleRate() != 44100 || input->channelCount() > maxChannels) {
        Basalt::Trace::error("OfflineDriver::open # %s has %d channels at %d Hz; the graph takes 44100 Hz",
            settings.inputPath.toUtf8().constData(), input->channelCount(), input->sampleRate());
        input.reset();
        return false;
    }
    format.inputChannels = input->channelCount();
    return true;
}

bool OfflineDriver::D::openOutput()
{
    if (settings.outputPath.isEmpty())
        return true;
    output = std::make_unique<Signalry::AudioFileOutputUtil>(settings.outputPath, format.outputChannels, 44100);
    if (output->isOpen())
        return true;
    output.reset();
    return false;
}

// Renders one block and returns its frames, or 0 once the stream is over. The frame count is
// loaded and stored in separate steps, so only one thread may render at a time.
std::int64_t OfflineDriver::D::renderBlock()
{
    {
        std::lock_guard lock(finishMutex);
        if (finished)
            return 0;
    }
    const std::int64_t rendered = framesRendered.load();
    std::int64_t wanted = format.blockFrames;
    if (settings.frameLimit > 0)
        wanted = std::min(wanted, settings.frameLimit - rendered);
    int frames = static_cast<int>(std::max<std::int64_t>(wanted, 0));
    bool inputEnded = false;
    if (input && frames > 0) {
        const int read = input->readFrames(inputBlock.data(), frames);
        // A short read is the end of the file: what was read is still rendered, and the stream
        // finishes after it.
        inputEnded = read < frames;
        frames = read;
    }
    if (frames > 0) {
        // Time comes from the frames rendered, not from a clock, so it is right at any pace: after
        // 44100 frames the block is stamped one second past the start.
        const double seconds = static_cast<double>(rendered) / format.sampleRate;
        const CallbackTime time{seconds, startStamp + Basalt::TimeStamp::fromSecondsD(seconds)};
        owner.render(input ? inputBlock.data() : nullptr, outputBlock.data(), frames, time);
        // A block the file refuses is traced there; the stream keeps its pace, as a sound card's would.
        if (output)
            (void)output->handle()->writeFrames(outputBlock.data(), frames);
        framesRendered.store(rendered + frames);
    }
    if (inputEnded || frames <= 0 || (settings.frameLimit > 0 && rendered + frames >= settings.frameLimit))
        finish();
    return frames;
}

void OfflineDriver::D::finish()
{
    // The flag changes under the mutex so that a waiter cannot miss the notification between its
    // check and its sleep.
    std::lock_guard lock(finishMutex);
    finished = true;
    finishCondition.notify_all();
}

void OfflineDriver::D::runPaced()
{
    Basalt::Trace::setRealtimeThread(true);
    const auto blockDuration
        = std::chrono::duration<double>(static_cast<double>(format.blockFrames) / format.sampleRate);
    auto next = std::chrono::steady_clock::now();
    while (!stopRequested.load()) {
        if (renderBlock() == 0)
            break;
        if (settings.pacing == Pacing::RealTime) {
            // The deadline moves by a fixed step (512 frames at 44100 Hz are about 11.6 ms), so
            // rendering time does not add up as drift. After a late block the sleeps are shortened
            // or skipped until the pace is regained.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockDuration);
            std::this_thread::sleep_until(next);
        }
    }
}

OfflineDriver::OfflineDriver()
    : OfflineDriver(Settings())
{ }

OfflineDriver::OfflineDriver(Settings settings)
    : d(std::make_unique<D>(*this, std::move(settings)))
{ }

OfflineDriver::~OfflineDriver()
{
    // Joins the thread before the files close and the state it uses goes away.
    stop();
    close();
}

QByteArray OfflineDriver::name() const
{
    return QByteArrayLiteral("offline");
}

bool OfflineDriver::open()
{
    if (d->opened)
        return true;
    const Settings& settings = d->settings;
    if (settings.blockFrames < 1 || settings.blockFrames > maxBlockFrames || settings.outputChannels < 1
        || settings.outputChannels > maxChannels || settings.inputChannels < 0
        || settings.inputChannels > maxChannels) {
        Basalt::Trace::error("OfflineDriver::open # %d frames per block, %d inputs and %d outputs make no sense",
            settings.blockFrames, settings.inputChannels, settings.outputChannels);
        return false;
    }
    d->format = Format{44100, settings.inputChannels, settings.outputChannels, settings.blockFrames};
    if (!d->openInput() || !d->openOutput()) {
        // openOutput drops its own file on failure, but an input opened before it has to be
        // released here.
        d->input.reset();
        return false;
    }
    // Sized once for interleaved full blocks, so that rendering does not allocate: 512 frames in
    // two channels take 1024 values.
    d->inputBlock.assign(static_cast<std::size_t>(d->format.blockFrames) * std::max(1, d->format.inputChannels), 0.0f);
    d->outputBlock.assign(static_cast<std::size_t>(d->format.blockFrames) * d->format.outputChannels, 0.0f);
    d->framesRendered.store(0);
    {
        std::lock_guard lock(d->finishMutex);
        // Only open clears this flag and the frame count; starting a finished driver again renders
        // nothing until it has been closed and reopened.
        d->finished = false;
    }
    d->opened = true;
    return true;
}

AudioDriver::Format OfflineDriver::format() const
{
    return d->format;
}

bool OfflineDriver::start()
{
    if (!d->opened) {
        Basalt::Trace::error("OfflineDriver::start # The driver is not open");
        return false;
    }
    if (d->started)
        return true;
    d->started = true;
    // The stamp and the stop flag are set before the thread starts, since it reads both at once.
    d->startStamp = Basalt::TimeStamp::currentTime();
    d->stopRequested.store(false);
    if (d->settings.pacing != Pacing::Pumped)
        d->thread = std::thread([this] { d->runPaced(); });
    return true;
}

void OfflineDriver::stop()
{
    if (!d->started)
        return;
    // Seen between blocks, so the join may last for the block being rendered and the sleep after
    // it.
    d->stopRequested.store(true);
    if (d->thread.joinable())
        d->thread.join();
    d->started = false;
}

// Does not stop the thread, which uses both files, so stop has to come first.
void OfflineDriver::close()
{
    if (!d->opened)
        return;
    d->output.reset();
    d->input.reset();
    d->opened = false;
}

// Renders on the caller's thread and returns the frames made, which are fewer than asked for when
// the stream ends: with a limit of 1000 and blocks of 256, pump(10) returns 1000.
std::int64_t OfflineDriver::pump(int blockCount)
{
    if (d->settings.pacing != Pacing::Pumped || !d->started) {
        Basalt::Trace::error("OfflineDriver::pump # Only a started driver with pumped pacing can be pumped");
        return 0;
    }
    std::int64_t frames = 0;
    for (int block = 0; block < blockCount; ++block) {
        const std::int64_t rendered = d->renderBlock();
        if (rendered == 0)
            break;
        frames += rendered;
    }
    return frames;
}

// Returns false on a timeout. With pumped pacing another thread has to pump meanwhile, or nothing
// moves the stream to its end.
bool OfflineDriver::waitUntilFinished(int timeoutMilliseconds)
{
    std::unique_lock lock(d->finishMutex);
    return d->finishCondition.wait_for(
        lock, std::chrono::milliseconds(timeoutMilliseconds), [this] { return d->finished; });
}

bool OfflineDriver::isFinished() const
{
    std::lock_guard lock(d->finishMutex);
    return d->finished;
}

std::int64_t OfflineDriver::framesRendered() const
{
    return d->framesRendered.load();
}

} // namespace Audioweave
