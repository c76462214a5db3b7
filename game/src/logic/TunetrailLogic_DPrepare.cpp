/*
 * Sets up a game before its first audio block: click detection, scoring, a synthesizer with its
 * tracks, the silencer, test input and an optional recording. prepare is the entry point, and its
 * helpers hand results to one another through members, so their order matters. The synthesizer
 * must exist before tracks are assigned to its channels, and the channels need their instruments
 * before the silencer is added to their sounds. Missing instruments, unusable input files and
 * recordings that cannot be opened are traced, and the preparation carries on without them.
 */
#include <Tunetrail/TunetrailLogic_D.h>

#include <Tunetrail/Notes.h>
#include <Tunetrail/SongScoringLogic.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/ModuleCompressor.h>
#include <Audioweave/ModuleSamplePlayer.h>
#include <Basalt/AudioSampleFormat.h>
#include <Basalt/TimeStamp.h>
#include <Basalt/Trace.h>
#include <Hearken/ClickDetector1.h>
#include <Hearken/MatchScoreToFFT.h>
#include <Hearken/PostNoteOnOvertoneCollector.h>
#include <Playfield/GameSynthesis.h>
#include <Playfield/GameplayContext.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Signalry/AudioFileInputUtil.h>
#include <Timbrekit/SilenceFrequencyBands.h>
#include <Timbrekit/SynthesisExamples.h>
#include <Toneforge/GeneralMidi.h>
#include <Toneforge/Instrument.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/SoundDefinitions.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>
#include <Voicebook/Instruments.h>

#include <QDateTime>
#include <QDir>

#include <cstring>

namespace Tunetrail {

using Basalt::Trace;
using namespace Playfield;

namespace {

// Numbers the synthesizer and compressor modules of the games of a process.
int s_moduleCounter = 0;

constexpr int clickMedianCount = 3;
// libsndfile's WAV with 24-bit samples.
constexpr int recordingFileType = 0x10003;
constexpr float openStringPerfectPitchRange = 0.99f;

} // namespace

// Must run on an object already owned by a shared_ptr, because it calls shared_from_this. Clocks,
// counters and flags are reset here, so the same object can be prepared again.
void TunetrailLogic_D::prepare(float sampleRate)
{
    // A second preparation starts afresh: the modules of the first leave the graph.
    removeSynthModule();
    m_sampleRate = double(sampleRate);

    auto detector = std::make_shared<Hearken::ClickDetector1>();
    // The logic keeps the detector in m_clickDetector, and the detector keeps this listener. A
    // strong pointer in the listener would close that circle and neither would ever be freed.
    const std::weak_ptr<TunetrailLogic_D> weak = shared_from_this();
    (void)detector->addListener([weak](const Hearken::ClickDelayEstimate& estimate) {
        if (const auto logic = weak.lock()) {
            // The detector exists before m_scoring is assigned, so an estimate may find no scoring
            // to go to.
            if (logic->m_scoring)
                logic->m_scoring->sendGameStateClickDelay(estimate);
        }
    });

    m_userMessageSent = false;
    m_songSeconds = 0.0;
    m_elapsedSeconds = 0.0;
    m_songDurationSeconds = m_timing ? m_timing->songDurationSeconds() : 0.0;
    m_clicksPlayed.exchange(0);
    m_clicksStarted = 0;
    m_firstClickPlayed = false;
    m_secondsSinceSongTimePost = 0.0;
    m_scoring = std::make_shared<SongScoringLogic>(*this, m_fifo);
    m_lastSongTime = Scorebase::SongTime();
    // Negative values mark that no block has been played yet.
    m_lastSongTime.bar = -1;
    m_lastSongTime.sixteenth = -1.0f;
    // Has to precede the creation of the synthesizer, which is built with this instrument, and
    // prepareClickCollector, which does nothing when it is empty.
    m_clickInstrument = m_context->synthInstrument("click", m_clickInstrument);
    m_clickNoteOn = std::make_shared<Toneforge::NoteOn>();

    // Without accompaniment a bare synthesizer is made that is not added to the DSP network. The
    // steps below can then use m_synthesizer without a null check.
    if (m_context->options().accompaniment() != 0)
        createSynthAndModule();
    else
        m_synthesizer = std::make_shared<Toneforge::Synthesizer>();
    m_synthesizer->prepareDefaultInstruments();
    // When the sound comes from a file the synthesizer is muted but still fully set up, so tracks
    // and clicks take the same path as in a normal game.
    if (m_context->audioSourceId().startsWith("file:") || !m_options.testInputFile().isEmpty())
        m_synthesizer->setMasterGain(0.0f);

    // Comes before the silencer step, which only reaches instruments already assigned to a
    // channel.
    prepareTracks();
    // Must be set before prepareClickCollector, which copies this pointer into its listener.
    m_clickDetector = detector;
    prepareClickCollector();
    // With the demo playing, no silencer layer is added to the sounds.
    if (!m_options.hasAccompaniment(GameOptions::AccompanimentDemo))
        prepareSilencer();
    m_clickDetector->setExternalFFT(m_fftDriver);
    if (m_silencerDriver.silencer())
        Trace::debug("TunetrailLogic_D::prepare # Silencer history is in use");
    m_clickDetector->prepare(sampleRate, clickMedianCount);

    prepareTestInput();
    prepareRecording();

    const auto& melody = m_context->sequence();
    // The cast gives null for a missing matcher or one of another type, and the pitch range then
    // stays as it is.
    if (melody && melody->containsOnlyOpenStringNotes(m_context->instrument())
        && std::dynamic_pointer_cast<Hearken::MatchScoreToFFT>(m_matcher)) {
        Trace::info("TunetrailLogic_D::prepare # Only open strings, more relaxed pitch detection");
        notes().setPerfectPitchRangeRelative(openStringPerfectPitchRange);
    }
    if (m_options.dumpGraph()) {
        if (const auto dsp = m_dsp.lock())
            dsp->dumpInfo(stdout);
    }
    m_processedSamples = 0;
    finishBlockStatistics();
}

// Builds private copies of the melody, as a demo, and of the song's accompaniment. Both members
// are reset first, so a track from an earlier preparation does not survive when its option is now
// off.
void TunetrailLogic_D::prepareTracks()
{
    const auto& melody = m_context->sequence();
    m_demoTrack.reset();
    if (m_options.hasAccompaniment(GameOptions::AccompanimentDemo) && melody) {
        const auto& demoInstrument = GameSynthesis::defaultDemoInstrument(m_context->instrument());
        // An instrument the database lacks is traced by the synthesizer; the game goes on without
        // the demo's sound.
        (void)m_synthesizer->setInstrumentIdForChannel(demoChannel, demoInstrument);
        Trace::info("TunetrailLogic_D::prepare # Demo instrument id = %s", demoInstrument.c_str());
        m_demoTrack = melody->clone();
        m_demoTrack->start(*m_timing, *m_synthesizer);
        m_demoTrack->changeNoteOnVelocities(1.25f, -1);
        m_demoTrack->moveAllEventsToChannel(demoChannel);
    }

    m_accompanimentTrack.reset();
    const auto& song = m_context->song();
    // The accompaniment is the track at index 1. Without a song, that track or the piano option,
    // m_accompanimentTrack stays null, and users such as prepareClickLimit have to check for it.
    const auto original = song ? song->track(1) : nullptr;
    if (!original || !m_options.hasAccompaniment(GameOptions::AccompanimentPiano))
        return;
    // Our own copy: the context's song stays as the score was read.
    m_accompanimentTrack = original->clone();
    Scorebase::SequenceTrack& track = *m_accompanimentTrack;
    const auto& synthId = track.metaData().synthInstrumentId();
    // As for the demo: a missing instrument is traced, and the game goes on without accompaniment.
    (void)m_synthesizer->setInstrumentIdForChannel(accompanimentChannel, synthId);
    m_synthesizer->setGainForChannel(accompanimentChannel, 0.4f);
    Trace::info("TunetrailLogic_D::prepare # Accompaniment instrument id = %s", synthId.c_str());
    track.setChannel(accompanimentChannel);
    // Notes on channels of their own are turned down a little further, from 0.4 to 0.3, when the
    // demo plays too.
    const float ownChannelGain = m_options.hasAccompaniment(GameOptions::AccompanimentDemo) ? 0.3f : 0.4f;
    Toneforge::Synthesizer& synthesizer = *m_synthesizer;
    // A note on channel 0 that names its own instrument moves to the channel numbered like its
    // General MIDI program, so program 40 goes to channel 40. An instrument without a program
    // falls back to the accompaniment channel. Program 0 leaves the note on channel 0, whose gain
    // is not touched here.
    track.forAllEvents([&synthesizer, ownChannelGain](const std::shared_ptr<Scorebase::SequenceTrack::Event>& event) {
        Scorebase::NoteSequenceEvent* note = event->asNoteEvent();
        if (!note)
            return;
        if (note->channel() == 0 && !note->instrumentDefinitionId().isEmpty()) {
            const int program = Toneforge::GeneralMidi::instrumentDefinitionIdToProgram(note->instrumentDefinitionId());
            note->setChannel(program != Toneforge::GeneralMidi::NoProgram ? program : accompanimentChannel);
        }
        if (note->channel() != 0)
            synthesizer.setGainForChannel(note->channel(), ownChannelGain);
    });
    // By now the notes are on their final channels, so the track starts with the routing chosen
    // above.
    track.start(*m_timing, *m_synthesizer);
    const auto& instrumentId = track.metaData().instrumentId();
    Trace::info("TunetrailLogic_D::prepare # Including accompaniment track, with %d notes, instrument: %s",
        int(track.sequenceEventCount()), instrumentId.c_str());
    // Applies to a piano accompaniment without the demo; with the demo the velocities stay as they
    // are in the copy.
    if (std::strcmp(instrumentId.c_str(), Voicebook::Instruments::pianoId().c_str()) == 0
        && !m_options.hasAccompaniment(GameOptions::AccompanimentDemo)) {
        Trace::info("TunetrailLogic_D::prepare # Boosting right-hand piano notes");
        track.changeNoteOnVelocities(0.25f, 0);
    }
}

// Links the synthesizer to the click detector: the collector watches the click channel and passes
// what it gathers to addClickInfo. Without a click instrument there is nothing to watch.
void TunetrailLogic_D::prepareClickCollector()
{
    if (m_clickInstrument.isEmpty())
        return;
    auto collector = std::make_shared<Hearken::PostNoteOnOvertoneCollector>();
    collector->watchedChannel = clickChannel;
    m_synthesizer->addDecorator(collector);
    // The listener holds its own reference to the detector, so a collector from an earlier
    // preparation stays valid after m_clickDetector is replaced. This forms no circle, as the
    // detector refers to the logic only weakly.
    const std::shared_ptr<Hearken::ClickDetector1> detector = m_clickDetector;
    (void)collector->addListener(
        [detector](const Hearken::ClickDetector::ClickInfo& info) { detector->addClickInfo(info); });
}

void TunetrailLogic_D::prepareTestInput()
{
    // Cleared before any early return, so a missing or too short file leaves no samples from an
    // earlier preparation.
    m_testInput.clear();
    const QString path = m_options.testInputFile();
    if (path.isEmpty())
        return;
    std::vector<float> samples = Signalry::AudioFileInputUtil::readMonoFile(path, nullptr, true);
    if (samples.size() < size_t(minimumTestInputFrames)) {
        Trace::error("TunetrailLogic_D::prepare # Invalid input audio file %s, %d samples", qUtf8Printable(path),
            int(samples.size()));
        return;
    }
    m_testInput = std::move(samples);
    Trace::info("TunetrailLogic_D::prepare # Opened input audio file %s, %d samples", qUtf8Printable(path),
        int(m_testInput.size()));
    const auto dsp = m_dsp.lock();
    // The same file is also played through the network's sample player. If the network or the
    // player is gone, the samples in m_testInput are still kept.
    if (const auto player = dsp ? dsp->samplePlayer() : nullptr)
        (void)player->playSample(path.toUtf8(), 1.0f, 1.0f, 0, 0, false, Basalt::TimeStamp());
}

// Makes a title usable as part of one file name by replacing each character other than letters,
// digits, hyphens and underscores, path separators included. "Étude No. 1/2" becomes
// "Étude-No--1-2". Letters of any script stay, but a character stored as a surrogate pair turns
// into two hyphens.
QString TunetrailLogic_D::recordingTitle(const QString& exerciseTitle)
{
    QString title;
    title.reserve(exerciseTitle.size());
    for (const QChar c : exerciseTitle)
        title.append(c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : QChar(u'-'));
    return title.isEmpty() ? QStringLiteral("untitled") : title;
}

// An open recording is finished before the option is checked, so switching recording off still
// closes the previous file.
void TunetrailLogic_D::prepareRecording()
{
    if (m_recording) {
        m_audioFileHandler->done(m_recording);
        m_recording = nullptr;
    }
    if (!m_options.recordGameplay())
        return;
    // A relative path, so the folder is created below the current working directory.
    const QString folder = QStringLiteral("gameplay-recordings");
    QDir().mkpath(folder);
    // Colons are not allowed in Windows file names, so a time of 12:30:05 is written as 12-30-05.
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate).replace(u':', u'-');
    const QString path = QStringLiteral("%1/%2-%3.wav").arg(folder, recordingTitle(m_context->exerciseTitle()), stamp);
    m_recording = m_audioFileHandler->writeFile(
        path.toUtf8(), 1, int(m_sampleRate), recordingFileType, Basalt::AudioSampleFormat::Float32);
    // A null handle is a valid state: the game goes on without a recording.
    if (!m_recording) {
        Trace::error("TunetrailLogic_D::prepare # Cannot open the gameplay audio recording %s", qUtf8Printable(path));
        return;
    }
    m_recording->m_normalize = false;
    Trace::info("TunetrailLogic_D::prepare # Saving gameplay audio recording to %s", qUtf8Printable(path));
}

// Builds the synthesizer module and a compressor behind it. Both ids end in the same number, which
// differs for each call in the process, so modules of several games can share a network without
// clashing.
void TunetrailLogic_D::createSynthAndModule()
{
    const int n = ++s_moduleCounter;
    m_compressorModule = std::make_shared<Audioweave::ModuleCompressor>();
    m_compressorModule->m_channels = 2;
    m_compressorModule->setId(QByteArray("tunetrail-compressor-") + QByteArray::number(n));
    m_compressorModule->setThreshold(-25.0f);
    m_compressorModule->setRatio(5.0f);
    m_compressorModule->setPostGain(10.0f);

    m_synthModule = Timbrekit::SynthesisExamples::createSynth(m_clickInstrument, clickChannel);
    m_synthModule->setId(QByteArray("tunetrail-synth-") + QByteArray::number(n));
    // This is the module's own synthesizer, not a copy, so later channel, gain and instrument
    // settings act on what the network plays.
    m_synthesizer = m_synthModule->synthesizer();

    const auto dsp = m_dsp.lock();
    // Without a network the modules and the synthesizer still exist, so the rest of the
    // preparation works.
    if (!dsp)
        return;
    Audioweave::DSPNetwork::Item synthItem(false);
    // The synthesizer goes in first, because the compressor's connections refer to it by id.
    synthItem.setModule(m_synthModule);
    (void)dsp->addModule(synthItem);
    Audioweave::DSPNetwork::Item compressorItem(true);
    compressorItem.setModule(m_compressorModule);
    // The two connections differ only in the last number, 0 and 1: the synthesizer's one output
    // feeds both compressor channels.
    compressorItem.addConnection(
        Audioweave::DSPNetwork::NewConnection(m_synthModule->id(), m_compressorModule->id(), 0, 0));
    compressorItem.addConnection(
        Audioweave::DSPNetwork::NewConnection(m_synthModule->id(), m_compressorModule->id(), 0, 1));
    (void)dsp->addModule(compressorItem);
}

// A single silencer definition is shared by the driver and every sound it is added to, so what
// play updates through the driver applies to all of them. Needs the tracks' instruments to be
// assigned already.
void TunetrailLogic_D::prepareSilencer()
{
    m_silencerDriver.setScore(m_context->sequence(), m_timing);
    m_silencerDriver.setInstrument(m_context->instrument(), m_options.a4Frequency());
    if (m_matcher)
        m_silencerDriver.m_maxOverToneCount = m_matcher->maxOverToneCount();
    const auto silencer = std::make_shared<Timbrekit::SilenceFrequencyBands::Definition>();
    m_silencerDriver.setSilencer(silencer);

    Toneforge::Synthesizer& synthesizer = *m_synthesizer;
    Trace::debug("TunetrailLogic_D::prepareSilencer # %d channels", synthesizer.greatestChannelIndex());
    int soundsSetUp = 0;
    // The limit is the highest index, not a count, hence the inclusive comparison; channels
    // without an instrument are skipped.
    for (int channel = 0; channel <= synthesizer.greatestChannelIndex(); ++channel) {
        const auto instrument = synthesizer.instrument(channel);
        if (!instrument)
            continue;
        Trace::debug("TunetrailLogic_D::prepareSilencer # Channel %d", channel);
        for (size_t i = 0; i < instrument->soundCount(); ++i) {
            const auto sound = instrument->sound(i);
            const auto definition = sound ? sound->definition() : nullptr;
            if (!definition)
                continue;
            // Sounds can still carry a silencer from an earlier preparation, or from another
            // channel using the same definition. Removing it first keeps them from piling up. The
            // layers are collected before removal so that the list is not changed while it is
            // being walked.
            std::vector<std::shared_ptr<Toneforge::LayerDefinition>> earlier;
            for (const auto& layer : definition->layerDefinitions()) {
                if (std::dynamic_pointer_cast<Timbrekit::SilenceFrequencyBands::Definition>(layer))
                    earlier.push_back(layer);
            }
            for (auto it = earlier.rbegin(); it != earlier.rend(); ++it)
                definition->removeLayer(*it);
            // The count is taken after the removal, so the silencer goes last: layers A, old
            // silencer, B become A, B and the new silencer at index 2.
            definition->addLayer(int(definition->layerDefinitionCount()), silencer);
            ++soundsSetUp;
            Trace::debug("TunetrailLogic_D::prepareSilencer # Set up for %s", definition->instrumentId().c_str());
        }
        if (Trace::isDebugOutputEnabled()) {
            instrument->dumpInfo(stdout);
            fflush(stdout);
        }
    }
    // A synthesizer without instruments has nothing to set up and gets no warning. The warning is
    // for instruments that exist but yielded no sound with a definition.
    if (soundsSetUp > 0 || synthesizer.instrumentCount() == 0)
        Trace::debug("TunetrailLogic_D::prepareSilencer # Set up %d sounds with a silencer", soundsSetUp);
    else
        Trace::warning("TunetrailLogic_D::prepareSilencer # Could not set up any sounds with a silencer");
}

} // namespace Tunetrail
