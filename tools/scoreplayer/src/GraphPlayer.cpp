#include <ScorePlayer/GraphPlayer.h>

#include <ScorePlayer/SongRenderer.h>

#include <Timbrekit/SynthesisExamples.h>

#include <Scorebase/SequencerAudioweaveModule.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Audioweave/AudioDriver.h>
#include <Audioweave/DSPNetwork.h>
#include <Basalt/Sleep.h>
#include <Basalt/Trace.h>

#include <QFuture>

namespace ScorePlayer {

using Basalt::Trace;
using Scorebase::SequencerAudioweaveModule;

namespace {

// The graph takes a module in within a few blocks; a driver that runs no blocks never does.
constexpr int admissionTimeoutMilliseconds = 10000;

bool admitted(QFuture<bool> future)
{
    for (int waited = 0; !future.isFinished(); waited += 10) {
        if (waited >= admissionTimeoutMilliseconds)
            return false;
        Basalt::sleep(10);
    }
    try {
        return future.result();
    } catch (...) {
        return false;
    }
}

} // namespace

bool GraphPlayer::play(std::shared_ptr<Scorebase::Song> song, std::shared_ptr<Toneforge::Synthesizer> synthesizer,
    std::shared_ptr<Audioweave::AudioDriver> driver)
{
    if (!song || !synthesizer || !driver) {
        Trace::error("GraphPlayer::play # Needs a song, a synthesizer and a driver");
        return false;
    }
    const std::int64_t frames = SongRenderer::frameCount(*song);
    if (frames <= 0 || double(frames) > SongRenderer::maxSeconds * SongRenderer::sampleRate) {
        Trace::error("GraphPlayer::play # The song has no bars or is too long");
        return false;
    }
    // Rebuilt before the audio thread sees the song, so that its start there finds the beat list
    // as it will stay. The length above was measured on a list rebuilt the same way.
    (void)song->timing()->rebuildBeatList();

    std::shared_ptr<Audioweave::DSPNetwork> network = Audioweave::DSPNetwork::instance();
    if (!network->startDriver(driver)) {
        Trace::error("GraphPlayer::play # The audio driver %s did not start", driver->name().constData());
        return false;
    }

    std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> synthesizerModule
        = Timbrekit::SynthesisExamples::addSynthModule(network, synthesizer);
    auto sequencerModule = std::make_shared<SequencerAudioweaveModule>();
    sequencerModule->sequencer().setSong(song);
    sequencerModule->setSynthesizer(synthesizerModule);
    Audioweave::DSPNetwork::Item item(false);
    item.setModule(sequencerModule);
    // Modules are taken in in the order they were added: once the sequencer runs, the synthesizer
    // module either runs too or was refused (the factory does not wait for its answer).
    const bool running = synthesizerModule && admitted(network->addModule(item))
        && network->moduleIds().contains(synthesizerModule->id());
    if (running) {
        sequencerModule->addCommand({SequencerAudioweaveModule::Command::Play, Scorebase::SongTime(0, 0.0f)});
        Basalt::sleep(int(1000.0 * double(frames) / SongRenderer::sampleRate));
        sequencerModule->addCommand({SequencerAudioweaveModule::Command::Stop, Scorebase::SongTime()});
        // Lets the stop reach the audio thread before the modules leave.
        Basalt::sleep(100);
    } else {
        Trace::error("GraphPlayer::play # The audio graph did not take the modules in");
    }
    Audioweave::DSPNetwork::markDone(sequencerModule);
    if (synthesizerModule)
        Audioweave::DSPNetwork::markDone(synthesizerModule);
    network->waitForChanges(admissionTimeoutMilliseconds);
    network->stopDriver();
    return running;
}

} // namespace ScorePlayer
