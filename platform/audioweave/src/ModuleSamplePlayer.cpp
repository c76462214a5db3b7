/*
 * Plays audio files as notes while keeping file access and the freeing of samples away from the
 * audio thread. playSample queues a request, the loader thread turns it into a voice with its file
 * in memory, and process takes that voice into a free slot and mixes it. Finished samples travel
 * back through a third queue to the loader. The voices belong to the audio thread and the list of
 * kept files to the loader; other threads reach them only through queues and atomics.
 */
#include <Audioweave/DSPNetwork.h>
#include <Audioweave/ModuleSamplePlayer.h>

#include "LockFreeQueue.h"

#include <Basalt/Trace.h>
#include <Signalry/AudioFileInputUtil.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace Audioweave {

namespace {

constexpr std::size_t requestCapacity = 64;
constexpr std::size_t readyCapacity = 64;
// More than every voice and every ready note together, so a finished note always finds room.
constexpr std::size_t returnCapacity = 256;
constexpr std::size_t keptFileCount = 16;
// The audio thread does not wake the loader when it returns a sample, so this bounds how long an
// idle loader sleeps before it collects returned samples.
constexpr auto loaderPollInterval = std::chrono::milliseconds(50);

struct SampleData
{
    QString path;
    int channels = 0;
    int rate = 0;
    std::int64_t frameCount = 0;
    std::vector<float> frames;
};

using SamplePointer = std::shared_ptr<const SampleData>;

struct Request
{
    ModuleSamplePlayer::NoteParameters parameters;
    std::uint64_t noteId = 0;
};

struct Voice
{
    SamplePointer sample; // set while the slot is taken; a finished voice keeps it until it is returned
    // False with a sample still set means that the note is over but its sample could not be handed
    // back yet.
    bool active = false;
    float gain = 1.0f;
    double step = 1.0;
    double position = 0.0;
    int sampleChannel = 0;
    // Negative plays the note on every output.
    int targetChannel = -1;
    bool loop = false;
    // Zero means no waiting: the note starts at once or has already started.
    Basalt::TimeStamp startTime;
};

} // namespace

class ModuleSamplePlayer::D
{
public:
    D();
    ~D();

    // Loader thread.
    void runLoader();
    void handleRequest(const Request& request);
    SamplePointer load(const QString& path);

    // Audio thread.
    void takeReadyVoices();
    void retire(Voice& voice);
    void render(Voice& voice, float** out, int outputs, int frames, const CallbackTime& time, int rate);

    LockFreeQueue<Request> requests{requestCapacity};
    LockFreeQueue<Voice> ready{readyCapacity};
    LockFreeQueue<SamplePointer> returns{returnCapacity};
    std::array<Voice, voiceCount> voices;
    std::atomic<int> playing{0};
    std::atomic<bool> stopAllRequested{false};
    std::atomic<std::uint64_t> nextNoteId{0};
    std::atomic<int> keptFiles{0};
    int outputs = 2;

    std::counting_semaphore<> wake{0};
    std::atomic<bool> quit{false};
    std::mutex handledMutex;
    std::condition_variable handledCondition;
    // Guarded by handledMutex. It counts failed requests too, so it catches up with requested
    // whatever the files hold.
    std::uint64_t handled = 0;
    std::atomic<std::uint64_t> requested{0};

    // Loader only: the most recently used files, newest first.
    std::list<SamplePointer> kept;
    // Declared last because the thread starts in the constructor and uses the queues and the
    // semaphore at once; members declared after it would not be built yet.
    std::thread loader;
};

ModuleSamplePlayer::D::D()
    : loader([this] { runLoader(); })
{ }

ModuleSamplePlayer::D::~D()
{
    // Set before the wake-up so that the woken loader sees it. The join keeps the members alive
    // until the thread has left them.
    quit.store(true);
    wake.release();
    loader.join();
}

void ModuleSamplePlayer::D::runLoader()
{
    while (!quit.load()) {
        // One pass empties both queues whatever woke it, so wake-ups left over from several
        // requests only cause passes that find nothing.
        wake.try_acquire_for(loaderPollInterval);
        SamplePointer finished;
        while (returns.tryPop(finished))
            finished.reset();
        Request request;
        while (requests.tryPop(request)) {
            handleRequest(request);
            request = Request();
            std::lock_guard lock(handledMutex);
            // Counted after handleRequest, so a caller released from waitUntilLoaded knows that
            // the voice is already queued or the note was refused.
            ++handled;
            handledCondition.notify_all();
        }
    }
}

// Returns the file from the kept list or reads it whole, and an empty pointer when it cannot be
// opened or holds no audio. Files are matched by path alone, so one that changes on disk is read
// again only after it has left the list.
SamplePointer ModuleSamplePlayer::D::load(const QString& path)
{
    for (auto kept = this->kept.begin(); kept != this->kept.end(); ++kept) {
        if ((*kept)->path == path) {
            // Moves the entry to the front without copying it, which leaves the file unused for
            // longest at the back.
            this->kept.splice(this->kept.begin(), this->kept, kept);
            return this->kept.front();
        }
    }
    Signalry::AudioFileInputUtil input(path);
    if (!input.isOpen())
        return {};
    auto sample = std::make_shared<SampleData>();
    sample->path = path;
    sample->channels = input.channelCount();
    sample->rate = input.sampleRate();
    sample->frames = input.readAllFrames();
    // The samples are interleaved: 88200 values in two channels are 44100 frames.
    sample->frameCount = static_cast<std::int64_t>(sample->frames.size()) / sample->channels;
    // An empty file must not reach render, where wrapping a looped position by a length of zero
    // gives NaN.
    if (sample->frameCount == 0) {
        Basalt::Trace::error("ModuleSamplePlayer::playSample # %s holds no audio", path.toUtf8().constData());
        return {};
    }
    kept.push_front(sample);
    // Dropping the oldest entry does not cut off notes: a voice that plays the file holds its own
    // reference.
    if (kept.size() > keptFileCount)
        kept.pop_back();
    keptFiles.store(static_cast<int>(kept.size()));
    return sample;
}

// Checks the request and builds the complete voice here, so the audio thread only has to move it
// into a slot.
void ModuleSamplePlayer::D::handleRequest(const Request& request)
{
    const NoteParameters& parameters = request.parameters;
    // NaN and infinity too: the read position would leave the file.
    if (!(parameters.speed() > 0.0f) || !std::isfinite(parameters.speed())) {
        Basalt::Trace::error("ModuleSamplePlayer::playSample # A speed of %f cannot be played", parameters.speed());
        return;
    }
    SamplePointer sample = load(parameters.path());
    if (!sample)
        return;
    Voice voice;
    // A channel outside the file is moved to the nearest one: for a stereo file -1 becomes 0 and 5
    // becomes 1.
    voice.sampleChannel = std::max(0, parameters.sampleChannel());
    if (voice.sampleChannel >= sample->channels) {
        Basalt::Trace::warning("ModuleSamplePlayer::playSample # %s has no channel %d, playing channel %d",
            parameters.path().toUtf8().constData(), voice.sampleChannel, sample->channels - 1);
        voice.sampleChannel = sample->channels - 1;
    }
    voice.sample = std::move(sample);
    voice.active = true;
    voice.gain = parameters.gain();
    // File frames to advance per output frame: a file at twice the network's rate, played at speed
    // 0.5, gives a step of 1.
    voice.step = static_cast<double>(voice.sample->rate) / DSPNetwork::framesPerSecond * parameters.speed();
    voice.targetChannel = parameters.targetChannel();
    voice.loop = parameters.loop();
    voice.startTime = parameters.startTime();
    if (!ready.tryPush(std::move(voice)))
        Basalt::Trace::warning("ModuleSamplePlayer::playSample # Too many notes wait, %s is dropped",
            parameters.path().toUtf8().constData());
}

void ModuleSamplePlayer::D::takeReadyVoices()
{
    for (Voice& slot : voices) {
        // A slot is free only when its sample is gone, not as soon as it is inactive. Popping over
        // an empty pointer also means that no file is freed on the audio thread.
        if (slot.sample)
            continue;
        if (!ready.tryPop(slot))
            return;
    }
    // Reached when no slot was left. One waiting note per block is dropped; others stay queued and
    // may still find a slot.
    Voice incoming;
    if (ready.tryPop(incoming)) {
        Basalt::Trace::warning("ModuleSamplePlayer::process # All %d voices play, a note is dropped", voiceCount);
        retire(incoming);
    }
}

// Ends the note and hands its sample to the loader. A refused tryPush returns before it moves the
// value, so the voice still holds the sample and process tries again in the next block.
void ModuleSamplePlayer::D::retire(Voice& voice)
{
    voice.active = false;
    // The file is freed on the loader thread; should the queue be full, the voice keeps it a block longer.
    if (returns.tryPush(std::move(voice.sample)))
        voice.sample = nullptr;
}

void ModuleSamplePlayer::D::render(
    Voice& voice, float** out, int outputs, int frames, const CallbackTime& time, int rate)
{
    int firstFrame = 0;
    if (!voice.startTime.isZero()) {
        // The delay in frames from the start of this block. At 44100 Hz a note due in 10 ms has a
        // delay of 441: with blocks of 256 it sits out the first and starts near frame 185 of the
        // second. A time already past starts at frame 0.
        const double delay = (voice.startTime - time.hostTime).toSecondsD() * rate;
        if (delay >= frames)
            return;
        firstFrame = delay > 0.0 ? static_cast<int>(delay) : 0;
        // Cleared so that the following blocks play from their first frame.
        voice.startTime = Basalt::TimeStamp();
    }
    const SampleData& sample = *voice.sample;
    const float* data = sample.frames.data();
    const int channels = sample.channels;
    const int channel = voice.sampleChannel;
    const auto length = static_cast<double>(sample.frameCount);
    for (int frame = firstFrame; frame < frames; ++frame) {
        // Checked before each read, so the index below stays inside the file for any step.
        if (voice.position >= length) {
            if (!voice.loop) {
                retire(voice);
                return;
            }
            // A step longer than the file (a fast note, or a file of a high rate) may pass its end
            // by more than one length.
            voice.position = std::fmod(voice.position, length);
        }
        const auto index = static_cast<std::int64_t>(voice.position);
        const auto fraction = static_cast<float>(voice.position - static_cast<double>(index));
        const float current = data[index * channels + channel];
        // The last frame blends into the first one in a loop and into silence otherwise.
        const std::int64_t nextIndex = index + 1 < sample.frameCount ? index + 1 : (voice.loop ? 0 : -1);
        const float next = nextIndex >= 0 ? data[nextIndex * channels + channel] : 0.0f;
        // Linear interpolation: at position 2.25 between samples of 0.4 and 0.8 the value is 0.5
        // before the gain.
        const float value = (current + (next - current) * fraction) * voice.gain;
        if (voice.targetChannel < 0) {
            // Added, not assigned, so that notes mix. Nothing here clears the outputs, so they
            // have to hold silence when process is called.
            for (int output = 0; output < outputs; ++output)
                out[output][frame] += value;
        } else if (voice.targetChannel < outputs) {
            out[voice.targetChannel][frame] += value;
        }
        // Advances even when the target channel does not exist, so such a note ends at its usual
        // time.
        voice.position += voice.step;
    }
}

// ---------------------------------------------------------------------------------------------------

ModuleSamplePlayer::NoteParameters::NoteParameters(QString path, float gain)
    : m_path(std::move(path))
    , m_gain(gain)
{ }

ModuleSamplePlayer::ModuleSamplePlayer()
    : d(std::make_unique<D>())
{ }

ModuleSamplePlayer::~ModuleSamplePlayer() = default;

// Only queues the note, so a valid result does not mean that the file could be loaded; that
// failure is only traced. A full queue gives a default NoteInfo.
ModuleSamplePlayer::NoteInfo ModuleSamplePlayer::playSample(const NoteParameters& parameters)
{
    const std::uint64_t noteId = d->nextNoteId.fetch_add(1, std::memory_order_relaxed) + 1;
    // Counted before the push, since the loader may handle the request before this thread gets any
    // further.
    d->requested.fetch_add(1);
    if (!d->requests.tryPush(Request{parameters, noteId})) {
        d->requested.fetch_sub(1);
        Basalt::Trace::warning("ModuleSamplePlayer::playSample # Too many requests wait, a note is dropped");
        return {};
    }
    // Released after the push so that the woken loader finds the request.
    d->wake.release();
    return NoteInfo{noteId, true};
}

ModuleSamplePlayer::NoteInfo ModuleSamplePlayer::playSample(const QByteArray& pathUtf8, float gain, float speed,
    int sampleChannel, int targetChannel, bool loop, Basalt::TimeStamp startTime)
{
    NoteParameters parameters(QString::fromUtf8(pathUtf8), gain);
    parameters.setSpeed(speed);
    parameters.setSampleChannel(sampleChannel);
    parameters.setTargetChannel(targetChannel);
    parameters.setLoop(loop);
    parameters.setStartTime(startTime);
    return playSample(parameters);
}

void ModuleSamplePlayer::stopAll()
{
    d->stopAllRequested.store(true);
}

int ModuleSamplePlayer::playingCount() const
{
    return d->playing.load();
}

// Waits until as many requests have been handled as were counted at the time of the call, and
// returns false on a timeout. The notes may not sound yet, as process has to take them first.
bool ModuleSamplePlayer::waitUntilLoaded(int timeoutMilliseconds)
{
    const std::uint64_t target = d->requested.load();
    std::unique_lock lock(d->handledMutex);
    return d->handledCondition.wait_for(
        lock, std::chrono::milliseconds(timeoutMilliseconds), [&] { return d->handled >= target; });
}

bool ModuleSamplePlayer::prepare(int& inputs, int& outputs)
{
    inputs = 0;
    outputs = std::max(1, outputs);
    d->outputs = outputs;
    return true;
}

void ModuleSamplePlayer::process(float** in, float** out, int frames, const CallbackTime& time)
{
    // Only the audio thread may touch the voices, so stopAll leaves a flag that is taken and
    // cleared here. Notes in the ready queue are not covered and can still start.
    if (d->stopAllRequested.exchange(false)) {
        for (Voice& voice : d->voices) {
            if (voice.active)
                d->retire(voice);
        }
    }
    d->takeReadyVoices();
    int playing = 0;
    for (Voice& voice : d->voices) {
        if (!voice.sample)
            continue;
        if (!voice.active) {
            d->retire(voice);
            continue;
        }
        d->render(voice, out, d->outputs, frames, time, sampleRate());
        // Looked at after render, which may have just retired the voice. A note that waits for its
        // start time counts as playing.
        playing += voice.active ? 1 : 0;
    }
    d->playing.store(playing);
}

void ModuleSamplePlayer::dumpInfo(FILE* file) const
{
    std::fprintf(file, "    %s: sample player, %d notes playing, %d files kept\n", id().constData(), playingCount(),
        d->keptFiles.load());
}

bool ModuleSamplePlayer::stop()
{
    stopAll();
    return true;
}

} // namespace Audioweave
