/*
 * Builds a sound definition from recordings of an instrument. The three create functions run
 * inside guarded, which turns an exception into a null result, and lead to fromAudio. That cuts
 * each track note out of the audio, analyses it in a background job, waits for the jobs and
 * gathers their records by note number and level in a dynamics layer behind a harmonic series.
 * String recordings come without a track, so collectLevel first finds the notes in one file per
 * level, and replicateGrid lays them end to end and writes a track to match.
 */
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/InstrumentReplicator.h>

#include "NoteCutting.h"

#include <Hearken/StaticAudioAnalysis.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/NoteVisual.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>
#include <Signalry/AudioFileInputUtil.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/NoteStr.h>
#include <Toneforge/SoundDefinition.h>

#include <Basalt/BGThread.h>
#include <Basalt/BGThreadExecutor.h>
#include <Basalt/Guard.h>
#include <Basalt/Mutex.h>
#include <Basalt/TimeStamp.h>
#include <Basalt/Trace.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFuture>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>

namespace Timbrekit {

namespace {

using NoteReplicator = InstrumentReplicator::NoteReplicator;

// Silence put before and after each note handed to a replicator. replicateGrid also counts on it
// as the distance from the start of a cut note's buffer to the note's body.
constexpr double marginSeconds = 0.5;
// Levels per key, and so the stride of RecordingGrid.
constexpr int levelCount = int(OvertoneDynamics::PitchAmplitudes::volumeCount);
// The training structure of string recordings: 4/4 at 60 quarters a minute, 4 s a bar.
constexpr int minimumTrainingBars = 1000;
constexpr double trainingBarSeconds = 4.0;

// A whole sample index, or -1 for a time that has none.
long long sampleIndex(double seconds, double sampleRate)
{
    const double index = seconds * sampleRate;
    if (!std::isfinite(index))
        return -1;
    // Clamped before the cast, because converting a double that does not fit the integer type is
    // undefined. The cast drops the fraction: 1.5 s at 44100 Hz gives 66150, and an index of 10.9
    // gives 10.
    return (long long)std::clamp(index, -1e15, 1e15);
}

// Sample positions can reach 1e15 either way, while the traces print them with %d, so they are
// held at the limits of int.
int printable(long long value)
{
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool validSettings(const InstrumentReplicator::Settings& settings, const char* function)
{
    // The check for at least 1 comes first, so a negative count does not reach the unsigned
    // comparison, where it would turn into a huge number.
    const bool countOk = settings.overtoneCount >= 1
        && quint32(settings.overtoneCount) <= OvertoneDynamics::NoteAmplitudes::maxOvertones;
    const bool secondsOk = std::isfinite(settings.energySeconds) && settings.energySeconds > 0.0f;
    if (!countOk || !secondsOk)
        Basalt::Trace::error("%s # Invalid settings: %d overtones, %g energy seconds", function,
            settings.overtoneCount, double(settings.energySeconds));
    return countOk && secondsOk;
}

void zeroNonFinite(std::vector<float>& samples)
{
    for (float& sample : samples) {
        if (!std::isfinite(sample))
            sample = 0.0f;
    }
}

struct NoteJob
{
    // Shared with the job, which holds its own reference. Once the job is submitted, leave the
    // replicator alone until done has finished.
    std::shared_ptr<NoteReplicator> replicator;
    QFuture<bool> done;
};

// The note's audio between margins of silence, with whatever is not a number read as 0.
std::vector<float> noteWithMargins(const std::vector<float>& audio, size_t start, size_t end, size_t margin)
{
    // The caller has already made sure that start lies before end and end within the audio. At
    // 44100 Hz a margin is 22050 samples, so a note of one second becomes 88200 samples with the
    // body at 22050.
    std::vector<float> samples(end - start + 2 * margin, 0.0f);
    std::copy(audio.begin() + std::ptrdiff_t(start), audio.begin() + std::ptrdiff_t(end),
        samples.begin() + std::ptrdiff_t(margin));
    zeroNonFinite(samples);
    return samples;
}

// Starts the analysis of every note that lies inside the audio, in track order.
std::vector<NoteJob> startNoteJobs(const std::vector<float>& audio, float sampleRate,
    const Scorebase::SequenceTrack& track, Scorebase::SongTimeStructure& structure,
    const InstrumentReplicator::Settings& settings, Basalt::BGThreadExecutor& executor)
{
    const auto margin = size_t(sampleRate * marginSeconds);
    const auto count = (long long)audio.size();
    std::vector<NoteJob> jobs;
    for (const auto& event : track.eventsByType<Scorebase::NoteSequenceEvent>()) {
        const int key = event->noteNumberInt();
        // The key later selects the note's place in the dynamics definition, so one outside the
        // range is dropped before any work is spent on it.
        if (key < 0 || key >= OvertoneDynamics::Definition::noteNumberCount) {
            Basalt::Trace::error("InstrumentReplicator::createInstrumentFromAudio # Note number %d is outside 0 to 127",
                key);
            continue;
        }
        const Toneforge::NoteStr name = Toneforge::noteNumberToString(event->noteNumber());
        // Times are converted here, on the calling thread; the jobs get finished samples and do
        // not touch the track or the structure.
        const long long start = sampleIndex(structure.songTimeToSeconds(event->beginTime()), sampleRate);
        const long long end = sampleIndex(
            structure.songTimeToSeconds(event->beginTime(), double(event->durationSixteenths())), sampleRate);
        // end is exclusive and may equal count. A note that lies partly outside is left out whole
        // rather than shortened. The -1 that sampleIndex returns for a time that is not finite
        // also fails here, either as a negative start or as an end before the start.
        if (end - start < 1 || start < 0 || end > count) {
            Basalt::Trace::error(
                "InstrumentReplicator::createInstrumentFromAudio # Note %s is not inside the audio: samples %d to %d "
                "of %d",
                name.c_str(), printable(start), printable(end), printable(count));
            continue;
        }
        auto replicator = std::make_shared<NoteReplicator>();
        replicator->setSettings(settings);
        // The job gets a copy of its note's audio, so it does not depend on the caller's vector.
        // The two margins tell the replicator how many samples of silence stand before and after
        // the body.
        replicator->setSamples(noteWithMargins(audio, size_t(start), size_t(end), margin), int(margin), int(margin));
        replicator->setSampleRate(sampleRate);
        replicator->setVolume(Toneforge::velocityToVolume(event->velocity()));
        replicator->setNoteNumber(event->noteNumber());
        // Skipped notes are not counted, so this is the note's position in jobs, the same number
        // that waitForNoteJobs prints for a failed job.
        const int index = int(jobs.size());
        const bool extrapolate = settings.decayExtrapolation;
        // Everything is captured by value because the job outlives this pass of the loop. The
        // returned flag is only traced; fromAudio judges a note by whether its record is empty.
        QFuture<bool> done = executor.submit([replicator, index, extrapolate] {
            bool ok = replicator->replicateOvertones();
            if (ok && extrapolate)
                ok = replicator->extrapolateDecays();
            Basalt::Trace::debug("InstrumentReplicator::createInstrumentFromAudio # Result %d: %d", index, int(ok));
            return ok;
        });
        jobs.push_back({std::move(replicator), std::move(done)});
    }
    return jobs;
}

// Waits for every job in the order they started; a job that threw has no record.
void waitForNoteJobs(std::vector<NoteJob>& jobs)
{
    for (size_t index = 0; index < jobs.size(); ++index) {
        NoteJob& job = jobs[index];
        const char* why = nullptr;
        // Waiting rethrows what the job threw. It is caught inside the loop so that one failed job
        // does not end the wait for those after it.
        try {
            job.done.waitForFinished();
        } catch (const std::exception& exception) {
            why = exception.what();
        } catch (...) {
            why = "unknown exception";
        }
        if (why) {
            Basalt::Trace::error("InstrumentReplicator::createInstrumentFromAudio # Job %d failed: %s", int(index), why);
            // Drops whatever the job had stored before it threw, so that fromAudio finds an empty
            // record and skips the note.
            job.replicator->clearAmplitudes();
        }
    }
}

// Invalid input, or a track from which not one note could be replicated, gives null. A single
// failed note is only traced and left out, and the interpolation near the end is there for such
// gaps.
std::shared_ptr<Toneforge::SoundDefinition> fromAudio(const std::vector<float>& audio, float sampleRate,
    const std::shared_ptr<Scorebase::SequenceTrack>& track, Scorebase::SongTimeStructure& structure,
    const InstrumentReplicator::Settings& settings)
{
    const Basalt::TimeStamp started = Basalt::TimeStamp::currentTime();
    if (!validSettings(settings, "InstrumentReplicator::createInstrumentFromAudio"))
        return {};
    if (!(sampleRate > 0.0f && std::isfinite(sampleRate)) || !track) {
        Basalt::Trace::error("InstrumentReplicator::createInstrumentFromAudio # Invalid sample rate %.1f or no track",
            double(sampleRate));
        return {};
    }
    Basalt::BGThreadExecutor executor(Basalt::BGThread::instance());
    std::vector<NoteJob> jobs = startNoteJobs(audio, sampleRate, *track, structure, settings, executor);
    Basalt::Trace::debug("InstrumentReplicator::createInstrumentFromAudio # Waiting for calculations to complete...");
    // No record may be read before this returns, since until then the jobs may still be writing
    // them.
    waitForNoteJobs(jobs);
    // The cap of 1e6 seconds keeps the product at 1e9 or less, which fits an int. A run of 61.5 s
    // is 61500 ms and prints as 01:01.500.
    const int milliseconds = int(std::min(started.sinceSecondsD(), 1e6) * 1000.0);
    Basalt::Trace::debug("InstrumentReplicator::createInstrumentFromAudio # Calculation complete in %.2d:%.2d.%.3d",
        milliseconds / 60000, milliseconds / 1000 % 60, milliseconds % 1000);

    auto harmonics = std::make_shared<HarmonicOvertones::Definition>();
    // Sinusoids at 1, 2, 3 and so on times the fundamental, all at amplitude 1, so that the
    // differences between overtones come from the dynamics layer. The count is the one the
    // replicators were set up with.
    harmonics->createHarmonicSeries(settings.overtoneCount, 1.0f, 1.0f, true);
    auto dynamics = std::make_shared<OvertoneDynamics::Definition>();
    int copied = 0;
    size_t keypoints = 0;
    for (const NoteJob& job : jobs) {
        const NoteReplicator& replicator = *job.replicator;
        const OvertoneDynamics::NoteAmplitudes& record = replicator.amplitudes();
        if (record.isEmpty()) {
            Basalt::Trace::error(
                "nstrumentReplicator::createInstrumentFromAudio # Note replicator failed - note = %d, volume = %d",
                int(replicator.noteNumber()), int(replicator.volume()));
            continue;
        }
        // A later note of the same number and level replaces an earlier one.
        dynamics->amplitudesByPitch(replicator.noteNumber())
            .amplitudesByVolume(std::min(unsigned(replicator.volume()), unsigned(levelCount - 1))) = record;
        ++copied;
        keypoints += record.keypointCount();
    }
    // Besides reporting the failure, this keeps the average below from dividing by zero.
    if (copied == 0) {
        Basalt::Trace::error("InstrumentReplicator::createInstrumentFromAudio # Not one note could be replicated");
        return {};
    }
    Basalt::Trace::debug("InstrumentReplicator::createInstrumentFromAudio # Copied %d NoteAmplitudes, %d keypoints per "
                         "set",
        copied, int(keypoints / size_t(copied)));
    // Unifying works on the recorded notes alone because it comes before the interpolation, which
    // then fills the gaps from records that are already unified. A radius of 0 or less skips it.
    if (settings.unifyRadius > 0)
        dynamics->unifyNoteVolumes(settings.unifyRadius, settings.energySeconds);
    dynamics->interpolateMissingNoteNumbers();
    dynamics->interpolateMissingVolumes();

    auto sound = std::make_shared<Toneforge::SoundDefinition>();
    // The harmonic layer goes in first: its update sets the number of overtones and overwrites
    // their amplitudes, so a layer that shapes those has to follow it.
    sound->addLayerToBack(harmonics);
    sound->addLayerToBack(dynamics);
    return sound;
}

std::shared_ptr<Toneforge::SoundDefinition> fromAudioFile(const QString& fileName,
    const std::shared_ptr<Scorebase::SequenceTrack>& track, Scorebase::SongTimeStructure& structure,
    const InstrumentReplicator::Settings& settings)
{
    // Passed by address so that the reader can put the file's own rate here, which fromAudio needs
    // to turn song times into sample positions.
    int rate = 44100;
    const std::vector<float> samples = Signalry::AudioFileInputUtil::readMonoFile(fileName, &rate, false);
    if (samples.empty()) {
        Basalt::Trace::error("InstrumentReplicator::createInstrumentFromAudio # Could not open \"%s\"",
            fileName.toLocal8Bit().constData());
        return {};
    }
    return fromAudio(samples, float(rate), track, structure, settings);
}

// A recorded note of one key and level: its audio with margins, and how it was played.
struct GridEntry
{
    // Empty for a key and level with no recording; replicateGrid skips such entries.
    std::vector<float> samples;
    // Carries the level as a velocity and the detuning as a frequency multiplier, which
    // replicateGrid copies into the track note.
    Toneforge::NoteOn note;
};

using RecordingGrid = std::vector<GridEntry>; // key * levelCount + volume

// Files every note detected in one level's recording under its key; false when the build must stop.
bool collectLevel(const QString& fileName, int volume, const InstrumentReplicator::StringSettings& settings,
    Hearken::StaticAudioAnalysis::Settings& analysisSettings, RecordingGrid& grid, int& collected)
{
    const QByteArray name = fileName.toLocal8Bit();
    int rate = 44100;
    std::vector<float> samples = Signalry::AudioFileInputUtil::readMonoFile(fileName, &rate, false);
    if (samples.empty()) {
        Basalt::Trace::debug("InstrumentReplicator::createStringInstrumentFromAudioFiles # Skipping unreadable %s",
            name.constData());
        // A level without a readable file does not stop the build, as the other levels may still
        // supply notes.
        return true;
    }
    // Cleaned before the analysis and the cutting, so that neither has to deal with values that
    // are not numbers.
    zeroNonFinite(samples);
    Basalt::Trace::debug("InstrumentReplicator::createStringInstrumentFromAudioFiles # processing %s", name.constData());
    // A negative rate means that no file has been read yet, so the first readable one sets it.
    // Later files must match, because replicateGrid joins all notes into one signal with one rate:
    // a 48000 Hz file after one at 44100 Hz ends the build.
    if (analysisSettings.sampleRate < 0.0f)
        analysisSettings.sampleRate = float(rate);
    if (int(analysisSettings.sampleRate) != rate) {
        Basalt::Trace::error(
            "InstrumentReplicator::createStringInstrumentFromAudioFiles # Invalid sample rate change %d -> %d",
            int(analysisSettings.sampleRate), rate);
        return false;
    }
    Hearken::StaticAudioAnalysis analysis;
    // Unlike an unreadable file, one that can be read but yields no notes stops the whole build.
    if (!analysis.analyzeAudio(samples, analysisSettings) || analysis.notes().empty()) {
        Basalt::Trace::error("InstrumentReplicator::createStringInstrumentFromAudioFiles # Analysis failed for %s",
            name.constData());
        return false;
    }
    for (const Hearken::StaticAudioAnalysis::Note& detected : analysis.notes()) {
        std::vector<float> buffer;
        if (!cutNoteWithFades(samples, rate, detected.startSeconds, detected.durationSeconds, buffer)) {
            Basalt::Trace::error(
                "InstrumentReplicator::createStringInstrumentFromAudioFiles # Note at %.3fs lies outside %s",
                detected.startSeconds, name.constData());
            continue;
        }
        const int key = Toneforge::NoteOn::frequencyToKeyI(detected.frequency, settings.a4Frequency);
        // Also keeps the grid index below within bounds. Key 0 is turned away here, although
        // startNoteJobs would accept it.
        if (key < 1 || key > 127) {
            Basalt::Trace::error(
                "InstrumentReplicator::createStringInstrumentFromAudioFiles # Note number %d of %s is out of range", key,
                name.constData());
            continue;
        }
        // How far the played note is off its key's nominal pitch. Detected at 442 Hz with a
        // nominal 440 Hz, it gives about 1.0045.
        const float multiplier = detected.frequency / Toneforge::NoteOn::keyToFrequencyI(key, settings.a4Frequency);
        // A second note of the same key and level overwrites the first. collected still counts
        // both, so it can exceed the number of filled entries.
        GridEntry& entry = grid[size_t(key * levelCount + volume)];
        entry.samples = std::move(buffer);
        entry.note = Toneforge::NoteOn(0, key, Toneforge::volumeToVelocity(Toneforge::Volume(volume)), multiplier);
        ++collected;
        Basalt::Trace::debug(
            "InstrumentReplicator::createStringInstrumentFromAudioFiles # Added noteNumber = %d, volume = %d", key,
            volume);
    }
    return true;
}

// The collected notes one after another, each in a track note that starts where its body does.
std::shared_ptr<Toneforge::SoundDefinition> replicateGrid(
    const RecordingGrid& grid, float sampleRate, const InstrumentReplicator::StringSettings& settings)
{
    size_t total = 0;
    for (const GridEntry& entry : grid)
        total += entry.samples.size();
    // Every note must lie inside the structure, or its times would be held at the structure's end.
    const double seconds = double(total) / sampleRate + 1.0;
    // The extra second and the extra bar leave room at the end. For 5000 s of audio, 5001 / 4
    // rounds up to 1251, plus one makes 1252 bars; anything up to about 3995 s gets the minimum of
    // 1000.
    const int bars = std::max(minimumTrainingBars, int(std::ceil(seconds / trainingBarSeconds)) + 1);
    auto track = std::make_shared<Scorebase::SequenceTrack>();
    Scorebase::SongTimeStructure structure;
    structure.create44TimeSignature(bars);
    // A constant 60 quarters a minute makes one beat last one second, which is what
    // trainingBarSeconds assumes for a bar of four.
    Scorebase::SongTimeStructure::SectionTempo tempo(Scorebase::SongTime(0, 0.0f), 60.0f);
    tempo.beatUnit = Scorebase::BeatUnitQuarter;
    tempo.type = Scorebase::SongTimeStructure::TempoConstant;
    structure.addTempo(tempo);
    (void)structure.rebuildBeatList(); // the bars were kept within the beat list as they were made

    std::vector<float> audio;
    audio.reserve(total);
    int added = 0;
    for (int key = 0; key < OvertoneDynamics::Definition::noteNumberCount; ++key) {
        for (int volume = 0; volume < levelCount; ++volume) {
            const GridEntry& entry = grid[size_t(key * levelCount + volume)];
            if (entry.samples.empty())
                continue;
            // The audio gathered so far gives the position, so this must come before the insert
            // below. With two entries of 3 s each, the notes begin at 0.5 s and 3.5 s.
            const Scorebase::SongTime begin
                = structure.secondsToSongTime(double(audio.size()) / sampleRate + marginSeconds);
            // The level travels as a velocity: collectLevel made it with volumeToVelocity, and
            // startNoteJobs turns it back with velocityToVolume.
            auto event = std::make_shared<Scorebase::NoteSequenceEvent>(entry.note.channel(), Toneforge::NoteNumber(key),
                entry.note.velocity01(), Scorebase::NoteVisual(), QChar());
            event->setFrequencyOffsetMultiplier(entry.note.frequencyOffsetMultiplier());
            event->setBeginTime(begin);
            track->addSequenceEvent(event);
            audio.insert(audio.end(), entry.samples.begin(), entry.samples.end());
            ++added;
        }
    }
    Basalt::Trace::debug(
        "InstrumentReplicator::createStringInstrumentFromAudioFiles # Training data length = %.2fs, %d samples",
        double(audio.size()) / sampleRate, added);
    return fromAudio(audio, sampleRate, track, structure, settings);
}

std::shared_ptr<Toneforge::SoundDefinition> fromStringAudioFiles(
    const QString& fileNamePattern, const InstrumentReplicator::StringSettings& settings)
{
    if (settings.instrumentId.isEmpty()) {
        Basalt::Trace::error("InstrumentReplicator::createStringInstrumentFromAudioFiles # Missing instrumentId");
        return {};
    }
    if (!validSettings(settings, "InstrumentReplicator::createStringInstrumentFromAudioFiles"))
        return {};
    if (!(settings.a4Frequency > 0.0f && std::isfinite(settings.a4Frequency))) {
        Basalt::Trace::error("InstrumentReplicator::createStringInstrumentFromAudioFiles # Invalid A4 of %g Hz",
            double(settings.a4Frequency));
        return {};
    }
    Hearken::StaticAudioAnalysis::Settings analysisSettings;
    analysisSettings.instrument = settings.instrumentId;
    // Marks the rate as not yet known; collectLevel replaces it with that of the first readable
    // file.
    analysisSettings.sampleRate = -1.0f;
    analysisSettings.a4Frequency = 440.0f;
    analysisSettings.noteLimit = -1;
    analysisSettings.minimumHops = 4;
    analysisSettings.decayExtrapolation = settings.decayExtrapolation;
    // One entry for each key and level, all empty until collectLevel fills them.
    RecordingGrid grid(size_t(OvertoneDynamics::Definition::noteNumberCount * levelCount));
    int collected = 0;
    for (int volume = 0; volume < levelCount; ++volume) {
        // The level's name takes the place of the marker in the pattern, so each level is read
        // from a file of its own.
        const QString fileName = fileNamePattern.arg(QLatin1String(Toneforge::volumeToString(Toneforge::Volume(volume))));
        if (!collectLevel(fileName, volume, settings, analysisSettings, grid, collected))
            return {};
    }
    Basalt::Trace::debug("InstrumentReplicator::createStringInstrumentFromAudioFiles # Collected %d notes", collected);
    // This also covers the case where no file could be read and the sample rate is still -1, which
    // replicateGrid could not divide by sensibly.
    if (collected == 0)
        return {};
    return replicateGrid(grid, analysisSettings.sampleRate, settings);
}

// Runs one entry point; whatever escapes it (a failed allocation) is traced as a failure.
template <typename Build>
std::shared_ptr<Toneforge::SoundDefinition> guarded(const char* function, Build build)
{
    try {
        return build();
    } catch (const std::exception& exception) {
        Basalt::Trace::error("%s # Failed: %s", function, exception.what());
    } catch (...) {
        Basalt::Trace::error("%s # Failed with an unknown exception", function);
    }
    // Reached only after one of the handlers, so for the caller an exception looks like any other
    // failure: a null pointer.
    return {};
}

} // namespace

std::shared_ptr<Toneforge::SoundDefinition> InstrumentReplicator::createInstrumentFromAudio(
    const std::vector<float>& audio, float sampleRate, std::shared_ptr<Scorebase::SequenceTrack> track,
    Scorebase::SongTimeStructure& structure, const Settings& settings)
{
    // Capturing by reference is enough, since guarded runs the lambda before it returns.
    return guarded("InstrumentReplicator::createInstrumentFromAudio",
        [&] { return fromAudio(audio, sampleRate, track, structure, settings); });
}

std::shared_ptr<Toneforge::SoundDefinition> InstrumentReplicator::createInstrumentFromAudioFile(
    const QString& fileName, std::shared_ptr<Scorebase::SequenceTrack> track, Scorebase::SongTimeStructure& structure,
    const Settings& settings)
{
    return guarded("InstrumentReplicator::createInstrumentFromAudioFile",
        [&] { return fromAudioFile(fileName, track, structure, settings); });
}

std::shared_ptr<Toneforge::SoundDefinition> InstrumentReplicator::createStringInstrumentFromAudioFiles(
    const QString& fileNamePattern, const StringSettings& settings)
{
    return guarded("InstrumentReplicator::createStringInstrumentFromAudioFiles",
        [&] { return fromStringAudioFiles(fileNamePattern, settings); });
}

// Finds the directory on the first call and keeps the answer, so a later change to the environment
// has no effect. INSTRUMENT_SAMPLES is used as it stands when it is set and not empty; otherwise
// the path is built from the home directory. A directory that does not exist is traced once and
// still returned.
QString InstrumentReplicator::instrumentSourceSamplesDirname()
{
    static std::atomic<bool> s_known {false};
    static QString s_dirname;
    // The acquire pairs with the release store below: a thread that sees true also sees the
    // finished string and can skip the mutex.
    if (!s_known.load(std::memory_order_acquire)) {
        Basalt::Guard guard(Basalt::s_onceMutex);
        // Checked again because another thread may have filled in the name while this one waited.
        // Relaxed order is enough here, as the mutex already orders the two.
        if (!s_known.load(std::memory_order_relaxed)) {
            s_dirname = qEnvironmentVariable("INSTRUMENT_SAMPLES");
            if (s_dirname.isEmpty()) {
                const QString home = qEnvironmentVariableIsSet("HOME") ? qEnvironmentVariable("HOME") : QDir::homePath();
                s_dirname = home + "/instrument-samples/";
            }
            if (!QFileInfo(s_dirname).isDir())
                Basalt::Trace::error(
                    "InstrumentReplicator::instrumentSourceSamplesDirname # Could not locate directory, best guess "
                    "was %s",
                    s_dirname.toLocal8Bit().constData());
            // Must stay the last step. Set any earlier, it would let other threads read s_dirname
            // while it is still being written.
            s_known.store(true, std::memory_order_release);
        }
    }
    return s_dirname;
}

} // namespace Timbrekit
