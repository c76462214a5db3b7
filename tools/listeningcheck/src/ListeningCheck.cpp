/*
 * Checks by ear, so to speak, whether the score matcher recognises melodies played by several
 * sound sources. For each score, renderer and variant, Checker::run() obtains the melody's
 * samples, puts a count-in of clicks before them and hands them to listen(). That function feeds
 * the audio block by block through one FFT driver shared by the click detector and the matcher,
 * collects the note starts in a Heard listener and judges them. Variants run in a fixed order,
 * because the delayed one is measured against the mean offset of the clean one.
 */
#include "ListeningCheck.h"

#include <Hearken/ClickDetector1.h>
#include <Hearken/MatchScoreToFFT.h>

#include <ScorePlayer/ExampleOrchestra.h>
#include <ScorePlayer/ScoreFile.h>
#include <ScorePlayer/SongRenderer.h>

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimedNotes.h>

#include <Signalry/AudioFileInputUtil.h>
#include <Signalry/FFTDriver.h>

#include <Toneforge/NoteOn.h>
#include <Toneforge/Synthesizer.h>

#include <Voicebook/InstrumentId.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

namespace ListeningCheck {

namespace {

constexpr float sampleRate = 44100.0f;
// The matcher's clock advances once per block, so its time moves in steps of 256 / 44100 s, about
// 5.8 ms.
constexpr int blockFrames = 256;
constexpr int countInClicks = 4;
constexpr int clickKey = 81;
constexpr double delaySeconds = 0.1;
// The note rater's windows: a start within 0.2 s, a pitch within the perfect range (0.4 of a
// quarter tone) or at least inside a quarter tone for a quality above 0.
constexpr double timingWindowSeconds = 0.2;
// Both pitch limits are frequency ratios less 1, to be compared with played / expected - 1. A
// quarter tone is about 0.0293 and the perfect range about 0.0117, which is some 20 cents.
const double quarterTone = std::pow(2.0, 1.0 / 24.0) - 1.0;
const double perfectPitch = 0.4 * quarterTone;
const QString soundFont = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");

// Only the semitones change what a renderer plays. The delay and the noise are added to the
// finished samples in listen(), so variants with the same transposition can share one rendering.
struct Variant
{
    QString name;
    int semitones = 0;
    bool delayed = false;
    bool noisy = false;
};

// Keeps the first start reported for each note index and ignores repeats, so a note that is struck
// again by the matcher counts once and with its earliest offset. A note that never starts has no
// entry.
struct Heard : Hearken::MatchScoreToFFTBase::Listener
{
    struct Start
    {
        float offset = 0.0f;
        float played = 0.0f;
        float expected = 0.0f;
    };
    std::map<int, Start> starts;
    void noteOn(int i, float offset, float played, float expected, bool) override
    {
        if (!starts.count(i))
            starts[i] = {offset, played, expected};
    }
    void tremolo(int, float, float, float) override {}
    void pitch(int, float, float, float) override {}
    void missedNote(int) override {}
};

// The melody of a score: its first track, first staff.
struct Melody
{
    std::shared_ptr<Scorebase::Song> song;
    Scorebase::TimedNotes notes;
    double beatSeconds = 0.5;
};

bool loadMelody(const QString& path, Melody& melody)
{
    QString error;
    melody.song = ScorePlayer::ScoreFile::load(path, &error);
    if (!melody.song || melody.song->trackCount() == 0) {
        std::fprintf(stderr, "listeningcheck: %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    melody.notes.prepare(melody.song->track(0), melody.song->timing(), 0, Voicebook::InstrumentId());
    const float qpm = melody.song->timing()->firstTempo().quartersPerMinute();
    // 120 quarters per minute give 0.5 s, which is also the fallback when the tempo is not
    // positive.
    melody.beatSeconds = qpm > 0.0f ? 60.0 / qpm : 0.5;
    // A melody without notes is turned down with no message, and run() then passes over the score.
    return melody.notes.size() > 0;
}

// Our synthesizer playing the melody alone, transposed.
std::vector<float> renderSynth(const QString& path, int semitones)
{
    QString error;
    // Loads the score again instead of using the Melody's song, because the steps below erase
    // tracks and change notes, while the matcher has to compare against the untransposed score.
    // The caller has already turned away scores without a track, so track(0) exists.
    const std::shared_ptr<Scorebase::Song> song = ScorePlayer::ScoreFile::load(path, &error);
    if (!song)
        return {};
    while (song->trackCount() > 1)
        song->eraseTrack(song->trackCount() - 1);
    for (const auto& note : song->track(0)->eventsByType<Scorebase::NoteSequenceEvent>()) {
        note->setNoteNumber(Toneforge::NoteNumber(note->noteNumberInt() + semitones));
        // Notes of the other staves stay in the track but are silenced, which leaves the first
        // staff as the melody that loadMelody() prepared.
        if (note->staff() != 0)
            note->setVelocity(0.0f);
    }
    const std::shared_ptr<Toneforge::Synthesizer> synthesizer = ScorePlayer::ExampleOrchestra::seat(*song);
    std::vector<float> out;
    if (!synthesizer)
        return out;
    const auto collect = [&out](const float* samples, int count) {
        out.insert(out.end(), samples, samples + count);
        return true;
    };
    // A negative return means failure. The samples collected up to then are dropped, since an
    // empty vector is how every renderer reports that it could not render.
    if (ScorePlayer::SongRenderer::render(song, *synthesizer, collect) < 0)
        return {};
    return out;
}

// An additive tone per note, so that the gates do not hang on one synthesizer's timbre: a sound
// whose fundamental lies 12 dB under its second overtone, or one near a sine.
std::vector<float> renderAdditive(const Melody& melody, int semitones, const std::vector<float>& harmonics)
{
    double end = 0.0;
    for (size_t i = 0; i < melody.notes.size(); ++i)
        end = std::max(end, double(melody.notes.note(i).endSeconds));
    // One second beyond the last note's end leaves room for the final release.
    std::vector<float> out(size_t((end + 1.0) * sampleRate), 0.0f);
    // Dividing by the sum of the harmonics keeps one note's peak within 0.3 whatever list is
    // passed. The list must not add up to zero.
    float sum = 0.0f;
    for (float a : harmonics)
        sum += a;
    const auto instrument = melody.notes.instrument();
    for (size_t i = 0; i < melody.notes.size(); ++i) {
        const auto& n = melody.notes.note(i);
        const int key = int(n.event.playNoteNumber(instrument)) + semitones;
        const double f = Toneforge::NoteOn::keyToFrequencyI(key, 440.0f);
        const double begin = n.beginSeconds;
        // The tone holds until 30 ms before the written end and then fades for 60 ms. A note of
        // 0.5 s is full until 0.47 s and silent at 0.53 s, so it overlaps its successor by 30 ms.
        // Very short notes still hold for 50 ms.
        const double length = std::max(0.05, double(n.durationSeconds()) - 0.03);
        double phase = 0.0;
        const size_t first = size_t(begin * sampleRate);
        const size_t count = size_t((length + 0.06) * sampleRate);
        for (size_t s = 0; s < count && first + s < out.size(); ++s) {
            const double t = double(s) / sampleRate;
            const double attack = std::min(1.0, t / 0.02);
            const double release = t > length ? std::max(0.0, 1.0 - (t - length) / 0.06) : 1.0;
            // A vibrato of 8 cents at 5 Hz changes the frequency from sample to sample, so the
            // phase is summed up step by step. Computing it as frequency times time would make it
            // jump.
            phase += 2.0 * M_PI * f * std::pow(2.0, 8.0 / 1200.0 * std::sin(2.0 * M_PI * 5.0 * t)) / sampleRate;
            double x = 0.0;
            // Harmonics at or above 0.45 of the sample rate (19845 Hz) are left out, as those past
            // half the rate would fold back as false tones. The offset of 0.5 per harmonic keeps
            // them from all starting in phase.
            for (size_t h = 0; h < harmonics.size(); ++h)
                if (double(h + 1) * f < 0.45 * sampleRate)
                    x += harmonics[h] * std::sin(double(h + 1) * phase + 0.5 * double(h));
            out[first + s] += float(0.3 * attack * release * x / sum);
        }
    }
    return out;
}

// The score moved by semitones as MusicXML text (every pitch carries its own alteration), with
// the notes of staves other than the first left out.
QString transposedMusicXml(QString text, int semitones)
{
    // The lookahead stops at each closing tag, so a match cannot begin in a first-staff note and
    // run on into a later note of another staff. Dots must match line breaks because a note spans
    // several lines.
    static const QRegularExpression staffNote(QStringLiteral("<note>(?:(?!</note>).)*<staff>[2-9]</staff>(?:(?!</note>).)*</note>"),
        QRegularExpression::DotMatchesEverythingOption);
    text.remove(staffNote);
    // The other staves are removed before this return, so the untransposed text is reduced to the
    // melody too.
    if (semitones == 0)
        return text;
    static const QRegularExpression pitch(QStringLiteral(
        "<pitch>\\s*<step>([A-G])</step>\\s*(?:<alter>(-?\\d+)</alter>\\s*)?<octave>(\\d+)</octave>\\s*</pitch>"));
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    static const char* names[] = {"C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"};
    static const int alters[] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    QString out;
    qsizetype at = 0;
    auto it = pitch.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // Builds a MIDI key with C4 as 60. B3 moved up one is 12 * 4 + 11 + 0 + 1 = 60, which the
        // lines below turn into octave 60 / 12 - 1 = 4 and pitch class 0, so C4. A missing
        // alteration is captured as empty text and counts as 0.
        const int key = 12 * (m.captured(3).toInt() + 1) + steps[m.captured(1).at(0).toLatin1() - 'A']
            + m.captured(2).toInt() + semitones;
        const int octave = key / 12 - 1;
        const int pc = key % 12;
        out += text.mid(at, m.capturedStart() - at);
        // Black keys are always spelled as sharps: D4 down one is key 61 and becomes C with an
        // alteration of 1. For sound alone the spelling makes no difference.
        out += QStringLiteral("<pitch><step>%1</step>%2<octave>%3</octave></pitch>")
                   .arg(QLatin1String(names[pc]), alters[pc] ? QStringLiteral("<alter>1</alter>") : QString())
                   .arg(octave);
        at = m.capturedEnd();
    }
    // The text after the last pitch; without it the document would lose its closing tags.
    out += text.mid(at);
    return out;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets a Qt program such as the notation program run on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Merging the channels puts the program's error output into the readAll() below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits for up to five minutes. A program that cannot be started also ends up here, since
    // waitForFinished() then returns false.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "listeningcheck: %s failed: %s\n", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

// FluidSynth with the General MIDI sound font playing the notation program's MIDI export.
std::vector<float> renderFluidSynth(const QString& path, int semitones, const QString& workDir)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // The transposition is part of the name, so the renderings of one score do not overwrite each
    // other in a shared work directory: -1 gives "violin-melody-1", 0 gives "violin-melody0".
    const QString base = QDir(workDir).filePath(QFileInfo(path).completeBaseName() + QString::number(semitones));
    QFile xml(base + QStringLiteral(".musicxml"));
    if (!xml.open(QIODevice::WriteOnly))
        return {};
    xml.write(transposedMusicXml(QString::fromUtf8(in.readAll()), semitones).toUtf8());
    // Flushes the text to disk before the other program opens the file.
    xml.close();
    const QString mid = base + QStringLiteral(".mid"), wav = base + QStringLiteral(".wav");
    if (!run(QStringLiteral("mscore3"), {QStringLiteral("-o"), mid, xml.fileName()}))
        return {};
    // The rate given here has to equal sampleRate, because listen() treats all samples as being at
    // that rate.
    if (!run(QStringLiteral("fluidsynth"), {QStringLiteral("-ni"), QStringLiteral("-g"), QStringLiteral("0.6"),
            QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-F"), wav, soundFont, mid}))
        return {};
    int fileRate = 44100;
    return Signalry::AudioFileInputUtil::readMonoFile(wav, &fileRate, true);
}

// Describes one click as eight harmonics with amplitudes falling as 0.3, 0.15, 0.1 and so on.
// withCountIn() synthesizes the sound from the same record that the detector later receives, so
// the two cannot drift apart.
Hearken::ClickDetector::ClickInfo clickInfo(std::int64_t start)
{
    Hearken::ClickDetector::ClickInfo info;
    info.key = clickKey;
    info.startSample = start;
    info.overtoneCount = 8;
    const float f = Toneforge::NoteOn::keyToFrequencyI(clickKey, 440.0f);
    for (int h = 0; h < info.overtoneCount; ++h) {
        info.frequencies[size_t(h)] = f * float(h + 1);
        info.amplitudes[size_t(h)] = 0.3f / float(h + 1);
    }
    return info;
}

// Four clicks a beat apart, then the song; the clicks as the synthesizer played them.
std::vector<float> withCountIn(const std::vector<float>& song, double beatSeconds,
    std::vector<Hearken::ClickDetector::ClickInfo>& clicks, std::int64_t& songStart)
{
    // At 0.5 s a beat is 22050 frames, so the clicks start at 0, 22050, 44100 and 66150 and the
    // song at 88200.
    const std::int64_t beat = std::int64_t(beatSeconds * sampleRate);
    songStart = beat * countInClicks;
    std::vector<float> out(size_t(songStart), 0.0f);
    out.insert(out.end(), song.begin(), song.end());
    for (int c = 0; c < countInClicks; ++c) {
        const auto info = clickInfo(c * beat);
        clicks.push_back(info);
        // A click lasts 80 ms, or 3528 samples, and has decayed to e^-4, about 2 %, when it is cut
        // off. A beat must be at least that long for the last click to end within the count-in.
        for (int s = 0; s < int(0.08 * sampleRate); ++s) {
            const double t = s / double(sampleRate);
            double x = 0.0;
            for (int h = 0; h < info.overtoneCount; ++h)
                x += info.amplitudes[size_t(h)] * std::sin(2.0 * M_PI * info.frequencies[size_t(h)] * t);
            out[size_t(info.startSample + s)] += float(x * std::exp(-t / 0.02));
        }
    }
    return out;
}

// Takes the level from a given sample on, so that listen() can leave the count-in out of it. Gives
// 0 when nothing lies beyond that point.
double rms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < x.size(); ++i, ++n)
        sum += double(x[i]) * x[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Plays one rendition to a fresh detector and matcher and rates what was heard. The clicks and
// songStart describe the rendition before any delay, so the delay shows only in the audio and has
// to be measured by the detector. undelayedOffset matters for the delayed variant alone.
Checker::Result listen(const Melody& melody, const std::vector<float>& rendition,
    const std::vector<Hearken::ClickDetector::ClickInfo>& clicks, std::int64_t songStart, const Variant& variant,
    bool verbose, double undelayedOffset)
{
    Checker::Result result;
    result.notes = int(melody.notes.size());
    std::vector<float> input = rendition;
    if (variant.noisy) {
        // Uniform noise between -a and a has an RMS of a / sqrt(3), so the factor sqrt(3) brings
        // the noise to a tenth of the song's RMS, which is 20 dB below it.
        const double level = rms(rendition, size_t(songStart)) / 10.0 * std::sqrt(3.0);
        // The fixed seed gives the same noise sequence on each run, which keeps results
        // comparable.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        for (float& x : input)
            x += float(level) * uniform(random);
    }
    if (variant.delayed)
        input.insert(input.begin(), size_t(delaySeconds * sampleRate), 0.0f);

    auto driver = std::make_shared<Signalry::FFTDriver>();
    if (!driver->prepare(sampleRate, 0.08f))
        return result;
    // Detector and matcher are both attached to the one driver, so a single input() call per block
    // serves the two of them.
    auto detector = std::make_shared<Hearken::ClickDetector1>();
    detector->setExternalFFT(driver);
    detector->prepare(sampleRate, 3);
    Hearken::MatchScoreToFFT::Settings settings;
    settings.instrument = melody.notes.instrument();
    auto matcher = std::make_shared<Hearken::MatchScoreToFFT>();
    if (!matcher->initialize(driver, melody.notes, settings))
        return result;
    auto heard = std::make_shared<Heard>();
    // The matcher is new, so its listener list has room.
    (void)matcher->appendListener(heard);

    size_t nextClick = 0;
    // Only whole blocks are fed; a remainder of up to 255 samples at the end is dropped.
    for (std::int64_t at = 0; at + blockFrames <= std::int64_t(input.size()); at += blockFrames) {
        // Each click is announced before the block that contains its start goes in. The click at
        // 22050 is handed over at block 22016, which reaches to 22272.
        while (nextClick < clicks.size() && clicks[nextClick].startSample < at + blockFrames)
            detector->addClickInfo(clicks[nextClick++]);
        // The follow-click clock: held at 0 through the count-in, then the song's seconds, less
        // the delay the clicks measured.
        const double song = std::max(0.0, double(at - songStart) / sampleRate);
        // The time is set before the block's samples arrive. With a measured delay of 0.1 s, the
        // block 1.0 s into the song is matched as 0.9 s, since that is what the delayed audio
        // holds.
        matcher->updateTime(song - detector->filteredClickDelaySeconds());
        driver->input(input.data() + at, blockFrames);
    }
    result.measuredDelay = detector->filteredClickDelaySeconds();

    if (verbose) {
        for (size_t i = 0; i < melody.notes.size(); ++i) {
            const auto& n = melody.notes.note(i);
            const auto found = heard->starts.find(int(i));
            if (found == heard->starts.end())
                std::fprintf(stderr, "  note %2zu key %3d at %7.3f s: not heard\n", i, int(n.event.noteNumber()), n.beginSeconds);
            else
                std::fprintf(stderr, "  note %2zu key %3d at %7.3f s: offset %6.1f ms, %6.1f cents\n", i,
                    int(n.event.noteNumber()), n.beginSeconds, 1000.0 * found->second.offset,
                    1200.0 * std::log2(found->second.played / found->second.expected));
        }
    }
    double offsets = 0.0;
    int started = 0;
    for (const auto& [index, start] : heard->starts) {
        // The deviation is relative: played a semitone high it is about 0.059, a semitone low
        // about -0.056, and both lie outside the quarter tone of 0.029.
        const double po = start.played / start.expected - 1.0;
        const double cents = 1200.0 * std::log2(start.played / start.expected);
        ++started;
        offsets += start.offset;
        // The three tallies are independent of each other. A note can be rated played and still
        // miss the tighter windows for timing and pitch.
        result.ratedPlayed += std::fabs(po) < quarterTone ? 1 : 0;
        result.withinWindows += std::fabs(start.offset) <= timingWindowSeconds && std::fabs(po) <= perfectPitch ? 1 : 0;
        // More than 600 cents away, the pitch is nearer to the octave than to the note.
        result.octaveErrors += std::fabs(cents) > 600.0 ? 1 : 0;
    }
    result.meanOffset = started ? offsets / started : 0.0;

    // The shares are taken over all notes of the melody, not just those heard, so a missed note
    // lowers them. The max() avoids a division by zero.
    const double within = double(result.withinWindows) / std::max(1, result.notes);
    const double rated = double(result.ratedPlayed) / std::max(1, result.notes);
    // For a transposed rendition the gate is turned round: the score did not move with the audio,
    // so the notes ought to be rejected. Of 20 notes, 3 may still be rated played, but 4 make 0.2
    // and fail.
    if (variant.semitones != 0) {
        result.pass = rated < 0.2;
        if (!result.pass)
            result.failure = QStringLiteral("rated played though a semitone off");
    } else {
        // Of 20 notes, 19 within the windows are just enough, and a single octave error fails the
        // variant regardless of the share.
        result.pass = within >= 0.95 && result.octaveErrors == 0;
        if (within < 0.95)
            result.failure = QStringLiteral("under 95 % within the windows");
        else if (result.octaveErrors)
            result.failure = QStringLiteral("octave errors");
        // The delay correction is judged against the same rendering heard without the delay:
        // what is left of the mean offset then is the renderer's attack, not the delay.
        if (result.pass && variant.delayed && std::fabs(result.meanOffset - undelayedOffset) > 0.02) {
            // With a clean offset of 15 ms, a delayed one of 30 ms passes and one of 40 ms, 25 ms
            // away, ends up here.
            result.pass = false;
            result.failure = QStringLiteral("mean offset 20 ms beyond the undelayed one");
        }
    }
    return result;
}

// All three are needed: the notation program makes the MIDI file, FluidSynth plays it, and the
// sound font supplies the instruments.
bool haveFluidSynth()
{
    return !QStandardPaths::findExecutable(QStringLiteral("fluidsynth")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("mscore3")).isEmpty() && QFile::exists(soundFont);
}

} // namespace

Checker::Checker(const Options& options)
    : m_options(options)
{
}

std::vector<Checker::Result> Checker::run()
{
    std::vector<Result> results;
    QStringList scores = QDir(m_options.scoresDir).entryList({QStringLiteral("*.musicxml")}, QDir::Files, QDir::Name);
    // Replaces the directory listing, so the short set does not depend on which other scores are
    // there.
    if (m_options.shortSet)
        scores = QStringList({QStringLiteral("violin-melody.musicxml"), QStringLiteral("cello-descent.musicxml")});

    // The clean variant has to come before the delayed one, which is judged against its mean
    // offset. The short set below also picks its entries by their position in this list.
    std::vector<Variant> variants{{QStringLiteral("clean"), 0, false, false}, {QStringLiteral("semitone up"), 1, false, false},
        {QStringLiteral("semitone down"), -1, false, false}, {QStringLiteral("delayed 100 ms"), 0, true, false},
        {QStringLiteral("noise -20 dB"), 0, false, true}};
    if (m_options.shortSet)
        variants = {variants[0], variants[1], variants[3]};

    using Render = std::function<std::vector<float>(const QString&, const Melody&, int)>;
    std::vector<std::pair<QString, Render>> renderers;
    renderers.emplace_back(QStringLiteral("synth"), [](const QString& path, const Melody&, int t) { return renderSynth(path, t); });
    renderers.emplace_back(QStringLiteral("weak fundamental"), [](const QString&, const Melody& m, int t) {
        return renderAdditive(m, t, {0.25f, 1.0f, 0.8f, 0.5f, 0.35f, 0.25f, 0.18f, 0.12f});
    });
    renderers.emplace_back(QStringLiteral("near sine"), [](const QString&, const Melody& m, int t) {
        return renderAdditive(m, t, {1.0f, 0.03f, 0.01f});
    });
    // Has to live until the loops are done, because its destructor deletes the directory in which
    // the FluidSynth files are written.
    QTemporaryDir temporary;
    const QString work = m_options.workDir.isEmpty() ? temporary.path() : m_options.workDir;
    // Drops "near sine". This must happen before FluidSynth is appended, or the short set would
    // lose that renderer as well.
    if (m_options.shortSet)
        renderers.resize(2);
    if (haveFluidSynth()) {
        renderers.emplace_back(QStringLiteral("fluidsynth"), [work](const QString& path, const Melody&, int t) {
            return renderFluidSynth(path, t, work);
        });
    } else {
        std::fprintf(stderr, "listeningcheck: fluidsynth, mscore3 or %s missing: FluidSynth renderings skipped\n",
            qPrintable(soundFont));
    }

    for (const QString& name : scores) {
        // An empty filter is contained in every name and so lets all scores through.
        if (!name.contains(m_options.only))
            continue;
        const QString path = QDir(m_options.scoresDir).filePath(name);
        Melody melody;
        if (!loadMelody(path, melody))
            continue;
        for (const auto& [rendererName, render] : renderers) {
            // Renderings are kept per transposition for one score and renderer: the five variants
            // need only three of them, as clean, delayed and noisy share the one at 0. A failed,
            // empty rendering is tried again by the next variant that wants it.
            std::map<int, std::vector<float>> byTransposition;
            double undelayedOffset = 0.0;
            for (const Variant& variant : variants) {
                auto& song = byTransposition[variant.semitones];
                if (song.empty())
                    song = render(path, melody, variant.semitones);
                // The outside tools may be installed and still fail (no fonts, a broken sound
                // font): said and skipped, as when they are missing.
                if (song.empty() && rendererName == QLatin1String("fluidsynth")) {
                    std::fprintf(stderr, "listeningcheck: FluidSynth could not render %s: skipped\n", qPrintable(name));
                    // Gives up this renderer's remaining variants for the score without adding a
                    // result. For the built-in renderers, an empty rendering is recorded as a
                    // failure instead.
                    break;
                }
                Result r;
                if (song.empty()) {
                    r.failure = QStringLiteral("could not be rendered");
                } else {
                    // Made anew for each variant, since withCountIn() appends to the list.
                    std::vector<Hearken::ClickDetector::ClickInfo> clicks;
                    std::int64_t songStart = 0;
                    const std::vector<float> rendition = withCountIn(song, melody.beatSeconds, clicks, songStart);
                    r = listen(melody, rendition, clicks, songStart, variant, m_options.verbose, undelayedOffset);
                    if (variant.semitones == 0 && !variant.delayed && !variant.noisy)
                        undelayedOffset = r.meanOffset;
                }
                r.score = QFileInfo(name).completeBaseName();
                r.renderer = rendererName;
                r.variant = variant.name;
                results.push_back(r);
                // Shows each result as soon as it is there: table() gives a heading and one row,
                // and section 1 is the row.
                std::fprintf(stderr, "%s\n", qPrintable(table({r}).section(QLatin1Char('\n'), 1, 1)));
            }
        }
    }
    return results;
}

QString Checker::table(const std::vector<Result>& results)
{
    // Negative widths align to the left, positive ones to the right. The widths must stay equal to
    // those of the rows below, or the columns no longer line up.
    QString out = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9  %10\n")
                      .arg(QStringLiteral("score"), -16)
                      .arg(QStringLiteral("renderer"), -17)
                      .arg(QStringLiteral("variant"), -15)
                      .arg(QStringLiteral("notes"), 5)
                      .arg(QStringLiteral("within"), 7)
                      .arg(QStringLiteral("rated"), 6)
                      .arg(QStringLiteral("octave"), 6)
                      .arg(QStringLiteral("offset"), 8)
                      .arg(QStringLiteral("delay"), 7)
                      .arg(QStringLiteral("gate"));
    for (const Result& r : results) {
        // A double, so the shares below are not cut to whole numbers, and at least 1, so a result
        // without notes shows 0 %. For 19 of 20 notes the columns read 95.0% and 95%.
        const double n = std::max(1, r.notes);
        out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9  %10\n")
                   .arg(r.score, -16)
                   .arg(r.renderer, -17)
                   .arg(r.variant, -15)
                   .arg(r.notes, 5)
                   .arg(QStringLiteral("%1%").arg(100.0 * r.withinWindows / n, 0, 'f', 1), 7)
                   .arg(QStringLiteral("%1%").arg(100.0 * r.ratedPlayed / n, 0, 'f', 0), 6)
                   .arg(r.octaveErrors, 6)
                   .arg(QStringLiteral("%1ms").arg(1000.0 * r.meanOffset, 0, 'f', 1), 8)
                   .arg(QStringLiteral("%1ms").arg(1000.0 * r.measuredDelay, 0, 'f', 1), 7)
                   .arg(r.pass ? QStringLiteral("pass") : QStringLiteral("FAIL: ") + r.failure);
    }
    return out;
}

} // namespace ListeningCheck
