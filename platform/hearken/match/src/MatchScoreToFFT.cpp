#include <Hearken/MatchScoreToFFT.h>

#include <Signalry/FFTDriver.h>
#include <Signalry/Spectrogram.h>

#include <Toneforge/NoteOn.h>
#include <Voicebook/Instruments.h>

#include <algorithm>
#include <array>
#include <complex>
#include <cmath>

namespace Hearken {

namespace {

const float semitone = std::pow(2.0f, 1.0f / 12.0f);
const float quarterTone = std::pow(2.0f, 1.0f / 24.0f);
// About -72 dBFS for a sine (a sine of amplitude a peaks at a / 4 under the Hann window).
constexpr float silentMagnitude = 6e-5f;
// The note must be one of the loud things in the frame, not a coincidence in a louder one's tail.
constexpr float dominanceShare = 0.1f;
// An overtone this far under the note's loudest counts as missing.
constexpr float overtoneShare = 0.15f;
constexpr float fundamentalShare = 0.04f;
constexpr int maxWeighedOvertones = 32;
constexpr int settleFrames = 12;
// Overtones whose phase measures a steady pitch; higher ones stray from the series on real strings.
constexpr int phaseOvertones = 2;
// 60 cents: a pitch further off is heard as the neighbouring note, not as this one played out of tune.
constexpr float acceptedOctaves = 0.6f / 12.0f;
// Shorter notes are hard to time and are judged leniently.
constexpr float shortNoteSeconds = 0.15f;
// A note is due when its begin is this close ahead of the clock, so a waiting clock stops at it.
constexpr double dueAheadSeconds = 0.02;
constexpr int envelopeStep = 16;
// The pitch measured may lie this far from the note's: a semitone and a half.
const float searchRatio = std::pow(2.0f, 1.5f / 12.0f);

} // namespace

class MatchScoreToFFT::FrameListener : public Signalry::FFTDriver::Listener
{
public:
    explicit FrameListener(MatchScoreToFFT& matcher)
        : m_matcher(matcher)
    {
    }
    void fftFrame(const Signalry::FFTFrame& frame) override { m_matcher.frame(frame); }

private:
    MatchScoreToFFT& m_matcher;
};

struct MatchScoreToFFT::Note
{
    enum class State { waiting, sounding, ended, missed };

    int index = 0;
    double begin = 0.0;
    double end = 0.0;
    float frequency = 0.0f;
    int overtones = 1;
    bool tremolo = false;
    bool lenient = false;

    State state = State::waiting;
    int presentRun = 0;
    int absentRun = 0;
    double runOnset = 0.0;
    float runFrequencySum = 0.0f;
    // The start is told once the pitch has settled: the frames around an onset still hold what
    // sounded before.
    bool announced = false;
    float startOffset = 0.0f;
    std::array<float, settleFrames> settling{};
    int settled = 0;
    double heardAt = 0.0;
    double lastReport = 0.0;
    float readingSum = 0.0f;
    int readingCount = 0;
    // Tremolo: re-attacks of the note's loudness.
    float envelopeLow = 0.0f;
    float envelopeHigh = 0.0f;
    bool falling = false;
    int repetitions = 0;
};

struct MatchScoreToFFT::Evidence
{
    bool present = false;
    float frequency = 0.0f;
    float loudness = 0.0f;
};

MatchScoreToFFT::MatchScoreToFFT() = default;

MatchScoreToFFT::~MatchScoreToFFT()
{
    if (m_driver && m_frameListener)
        m_driver->removeListener(m_frameListener.get());
}

bool MatchScoreToFFT::initialize(std::shared_ptr<Signalry::FFTDriver> driver, const Scorebase::TimedNotes& notes,
    const Settings& settings)
{
    if (!driver || !driver->isPrepared()) {
        Basalt::Trace::error("MatchScoreToFFT::initialize # The FFT driver is not prepared");
        return false;
    }
    if (m_driver && m_frameListener)
        m_driver->removeListener(m_frameListener.get());
    m_driver = std::move(driver);
    m_settings = settings;
    m_settings.startFrames = std::max(1, settings.startFrames);
    m_settings.endFrames = std::max(1, settings.endFrames);
    m_settings.overtoneCount = std::clamp(settings.overtoneCount, 1, 32);
    m_settings.pitchReportsPerSecond = std::max(0.1f, settings.pitchReportsPerSecond);
    if (!(m_settings.a4Frequency > 0.0f))
        m_settings.a4Frequency = 440.0f;

    const float nyquist = 0.5f * m_driver->sampleRate();
    // A bow or breath locks the overtones to exact multiples, so the period of the wave is the
    // pitch; struck and plucked strings stretch their upper overtones, and only the lowest
    // partials' own frequencies say where the note is.
    m_struckStrings = Voicebook::Instruments::getInstrumentRange(settings.instrument, m_settings.a4Frequency).technique
        == Voicebook::Technique::plucked;
    m_notes.clear();
    m_notes.reserve(notes.size());
    m_maxOvertones = 1;
    int previousKey = -1;
    double previousEnd = -1.0;
    for (size_t i = 0; i < notes.size(); ++i) {
        const Scorebase::TimedNotes::Note& n = notes.note(i);
        Note note;
        note.index = int(i);
        note.begin = n.beginSeconds;
        note.end = std::max(n.endSeconds, n.beginSeconds);
        const int key = int(n.event.playNoteNumber(settings.instrument));
        note.frequency = Toneforge::NoteOn::keyToFrequencyI(key, m_settings.a4Frequency);
        note.overtones = std::clamp(int(0.9f * nyquist / std::max(1.0f, note.frequency)), 1, m_settings.overtoneCount);
        note.tremolo = n.isTremolo();
        const bool restart = key == previousKey && note.begin - previousEnd < 0.05;
        note.lenient = n.durationSeconds() < shortNoteSeconds || restart;
        m_maxOvertones = std::max(m_maxOvertones, note.overtones);
        previousKey = key;
        previousEnd = note.end;
        m_notes.push_back(note);
    }
    std::stable_sort(m_notes.begin(), m_notes.end(), [](const Note& a, const Note& b) { return a.begin < b.begin; });
    m_envelope.assign(size_t(m_driver->fftSize() + 1), 0.0f);
    m_difference.assign(size_t(m_driver->fftSize()), 0.0f);
    m_first = 0;
    m_clockStarted = false;
    m_secondsPerSample = 1.0 / m_driver->sampleRate();
    m_frameListener = std::make_unique<FrameListener>(*this);
    if (!m_driver->addListener(m_frameListener.get())) {
        Basalt::Trace::error("MatchScoreToFFT::initialize # The FFT driver takes no more listeners");
        return false;
    }
    return true;
}

int MatchScoreToFFT::maxOverToneCount() const
{
    return m_maxOvertones;
}

void MatchScoreToFFT::updateTime(double songSeconds)
{
    if (!m_driver || isStopped())
        return;
    const double sample = double(m_driver->processedSamples());
    if (m_clockStarted && sample > m_clockSample) {
        const double perSample = (songSeconds - m_clockSeconds) / (sample - m_clockSample);
        m_secondsPerSample = perSample >= 0.0 ? perSample : 1.0 / m_driver->sampleRate();
    }
    m_clockStarted = true;
    m_clockSeconds = songSeconds;
    m_clockSample = sample;
    m_songSeconds = songSeconds;

    // A sounding note is ended by the frames, which lag the clock by half a window.
    for (size_t i = m_first; i < m_notes.size() && m_notes[i].begin <= songSeconds; ++i) {
        Note& note = m_notes[i];
        if (note.state == Note::State::waiting && !m_settings.waitForPlayer
            && songSeconds > note.begin + m_settings.lateSeconds) {
            note.state = Note::State::missed;
            reportMissedNote(note.index);
        }
    }
    while (m_first < m_notes.size()
        && (m_notes[m_first].state == Note::State::missed || m_notes[m_first].state == Note::State::ended))
        ++m_first;
}

double MatchScoreToFFT::firstFilledTimeOfCurrentNotes() const
{
    if (!m_settings.waitForPlayer)
        return -1.0;
    for (size_t i = m_first; i < m_notes.size() && m_notes[i].begin <= m_songSeconds + dueAheadSeconds; ++i)
        if (m_notes[i].state == Note::State::waiting)
            return m_notes[i].begin;
    return -1.0;
}

double MatchScoreToFFT::sampleToSongSeconds(double sample) const
{
    return m_clockSeconds + (sample - m_clockSample) * m_secondsPerSample;
}

void MatchScoreToFFT::frame(const Signalry::FFTFrame& frame)
{
    if (isStopped() || !m_clockStarted || !frame.isValid())
        return;
    const double seconds = sampleToSongSeconds(double(frame.endSample) - 0.5 * frame.size);
    for (size_t i = m_first; i < m_notes.size(); ++i) {
        Note& note = m_notes[i];
        if (note.begin - m_settings.earlySeconds > seconds)
            break;
        if (note.state == Note::State::waiting)
            listenForStart(note, frame, seconds);
        else if (note.state == Note::State::sounding)
            follow(note, frame, seconds);
    }
}

void MatchScoreToFFT::listenForStart(Note& note, const Signalry::FFTFrame& frame, double seconds)
{
    if (!m_settings.waitForPlayer && seconds > note.begin + m_settings.lateSeconds)
        return;
    const Evidence e = weigh(frame, note);
    if (!e.present) {
        note.presentRun = 0;
        return;
    }
    if (note.presentRun == 0) {
        note.runOnset = onsetSeconds(frame, note.frequency);
        note.runFrequencySum = 0.0f;
    }
    ++note.presentRun;
    note.runFrequencySum += e.frequency;
    if (note.presentRun < m_settings.startFrames)
        return;
    // Sound that was there when the note's window opened starts the note at the window's start.
    const double start = std::max(note.runOnset, note.begin - double(m_settings.earlySeconds));
    note.state = Note::State::sounding;
    note.heardAt = start;
    note.lastReport = seconds;
    note.readingSum = 0.0f;
    note.readingCount = 0;
    note.envelopeLow = note.envelopeHigh = 0.0f;
    note.announced = false;
    note.settled = 0;
    note.startOffset = float(start - note.begin);
}

void MatchScoreToFFT::announce(Note& note)
{
    if (note.announced)
        return;
    note.announced = true;
    float played = note.runFrequencySum / float(std::max(1, note.presentRun));
    if (note.settled > 0) {
        std::sort(note.settling.begin(), note.settling.begin() + note.settled);
        played = note.settling[size_t(note.settled / 2)];
    }
    reportNoteOn(note.index, note.startOffset, played, note.frequency, note.lenient);
}

void MatchScoreToFFT::follow(Note& note, const Signalry::FFTFrame& frame, double seconds)
{
    if (seconds >= note.end) {
        announce(note);
        reportReading(note, seconds);
        note.state = Note::State::ended;
        return;
    }
    Evidence e = weigh(frame, note);
    if (!e.present) {
        if (++note.absentRun >= m_settings.endFrames) {
            announce(note);
            reportReading(note, seconds);
            note.state = Note::State::ended;
        }
        return;
    }
    note.absentRun = 0;
    if (!note.announced) {
        const float steady = m_struckStrings ? phaseFundamental(frame, note.frequency) : 0.0f;
        note.settling[size_t(note.settled++)] = steady > 0.0f && std::fabs(std::log2(steady / e.frequency)) < acceptedOctaves
            ? steady : e.frequency;
        if (note.settled < settleFrames)
            return;
        announce(note);
        note.lastReport = seconds;
    }
    note.readingSum += e.frequency;
    ++note.readingCount;
    if (note.tremolo) {
        // The window is too long to show the strokes; the newest input, over a period of the
        // note or a hop, does.
        const int span = std::clamp(std::max(frame.hop, int(frame.sampleRate / note.frequency)), 1, frame.size);
        const float* x = frame.raw + (frame.size - span);
        float power = 0.0f;
        for (int i = 0; i < span; ++i)
            power += x[i] * x[i];
        e.loudness = std::sqrt(power / float(span));
        // A repetition: the loudness fell to under 0.6 of its high and rose again to over 1.5 of
        // its low.
        if (note.falling) {
            note.envelopeLow = std::min(note.envelopeLow, e.loudness);
            if (e.loudness > 1.5f * note.envelopeLow) {
                ++note.repetitions;
                note.falling = false;
                note.envelopeHigh = e.loudness;
            }
        } else {
            note.envelopeHigh = std::max(note.envelopeHigh, e.loudness);
            if (e.loudness < 0.6f * note.envelopeHigh) {
                note.falling = true;
                note.envelopeLow = e.loudness;
            }
        }
    }
    if (seconds - note.lastReport >= 1.0 / m_settings.pitchReportsPerSecond)
        reportReading(note, seconds);
}

void MatchScoreToFFT::reportReading(Note& note, double seconds)
{
    if (note.readingCount == 0)
        return;
    const float played = note.readingSum / float(note.readingCount);
    const float weight = float(std::max(0.0, seconds - note.lastReport));
    note.lastReport = seconds;
    note.readingSum = 0.0f;
    note.readingCount = 0;
    if (note.tremolo) {
        const double heardSeconds = std::max(1e-3, seconds - note.heardAt);
        reportTremolo(note.index, played, note.frequency, float(note.repetitions / heardSeconds));
    } else {
        reportPitch(note.index, played, note.frequency, weight);
    }
}

namespace {

// The strongest magnitude within a frequency ratio of the bin (the nearest bin always counts), and
// its refined position.
float magnitudeNear(const Signalry::FFTFrame& frame, float bin, float ratio, float* refinedBin = nullptr)
{
    const int last = frame.binCount - 1;
    const int nearest = int(std::lround(bin));
    if (nearest < 1 || nearest >= last)
        return 0.0f;
    const int from = std::clamp(std::min(nearest, int(std::ceil(bin / ratio))), 1, last - 1);
    const int to = std::clamp(std::max(nearest, int(std::floor(bin * ratio))), 1, last - 1);
    int best = from;
    for (int b = from + 1; b <= to; ++b)
        if (frame.magnitudes[b] > frame.magnitudes[best])
            best = b;
    const Signalry::Spectrogram::Peak peak = Signalry::Spectrogram::refinePeak(
        frame.magnitudes[best - 1], frame.magnitudes[best], frame.magnitudes[best + 1]);
    if (refinedBin)
        *refinedBin = float(best) + peak.offset;
    return std::max(0.0f, peak.magnitude);
}

// The mean magnitude of overtones first, first + step, ... (count of them) of the fundamental.
float seriesMean(const Signalry::FFTFrame& frame, float fundamentalBin, int first, int step, int count)
{
    float sum = 0.0f;
    int n = 0;
    for (int k = first; n < count; k += step, ++n) {
        const float bin = fundamentalBin * float(k);
        if (bin >= float(frame.binCount - 2))
            break;
        sum += magnitudeNear(frame, bin, quarterTone);
    }
    return n > 0 ? sum / float(n) : 0.0f;
}

} // namespace

MatchScoreToFFT::Evidence MatchScoreToFFT::weigh(const Signalry::FFTFrame& frame, const Note& note) const
{
    Evidence e;
    const float f = note.frequency * float(frame.size) / frame.sampleRate;
    const int k = note.overtones;
    const int halves = std::max(2, (k + 1) / 2);
    const float own = seriesMean(frame, f, 1, 1, k);
    float overtones[maxWeighedOvertones] = {};
    const int weighed = std::min(std::max(k, 3), maxWeighedOvertones);
    float loudest = 0.0f;
    for (int h = 1; h <= weighed; ++h) {
        overtones[h - 1] = magnitudeNear(frame, f * float(h), quarterTone);
        loudest = std::max(loudest, overtones[h - 1]);
    }
    e.loudness = loudest;
    if (loudest < silentMagnitude || loudest < dominanceShare * frame.spectrumMax)
        return e;
    // One overtone alone is more likely another note's that happens to coincide, unless it is a
    // fundamental that stands out of the whole frame (a flute near a sine).
    int heard = 0;
    for (int h = 0; h < weighed; ++h)
        heard += overtones[h] >= overtoneShare * loudest ? 1 : 0;
    if (heard < std::min(2, weighed) && overtones[0] < 0.5f * frame.spectrumMax)
        return e;
    // The fundamental itself may be weak, but not missing: two notes an octave and a fifth above
    // share no other period.
    if (overtones[0] < fundamentalShare * loudest)
        return e;

    // Octave above: the odd overtones, which that series lacks, must be there.
    const float odd = seriesMean(frame, f, 1, 2, halves);
    const float even = seriesMean(frame, f, 2, 2, halves);
    const float unexplained = 1.0f - m_settings.competitorShare;
    if (odd < unexplained * even)
        return e;
    // Octave below: the overtones between ours, which only that series has, must be missing.
    float between = 0.0f;
    for (int j = 0; j < halves; ++j)
        between = std::max(between, magnitudeNear(frame, f * (0.5f + float(j)), quarterTone));
    if (between > unexplained * loudest)
        return e;
    // Neither the series an octave above nor one a semitone off either way may explain the
    // spectrum better.
    const float above = seriesMean(frame, f * 2.0f, 1, 1, k);
    const float up = seriesMean(frame, f * semitone, 1, 1, k);
    const float down = seriesMean(frame, f / semitone, 1, 1, k);
    if (own < m_settings.competitorShare * std::max(above, std::max(up, down)))
        return e;

    const float measured = measureFundamental(frame, note.frequency);
    // Nearer the next semitone than the note: another note (the one before, still sounding).
    if (measured <= 0.0f || std::fabs(std::log2(measured / note.frequency)) > acceptedOctaves)
        return e;
    e.present = true;
    e.frequency = measured;
    return e;
}

double MatchScoreToFFT::onsetSeconds(const Signalry::FFTFrame& frame, float frequency) const
{
    // The loudness of the frame's input over one period of the note, every few samples; the start
    // is where it last rose from well under what follows. Without such a rise (a change of
    // note without a break) the note took over the frame about its middle.
    const int n = frame.size;
    float* sums = m_envelope.data();
    sums[0] = 0.0f;
    for (int i = 0; i < n; ++i)
        sums[i + 1] = sums[i] + frame.raw[i] * frame.raw[i];
    const int period = std::clamp(int(frame.sampleRate / std::max(1.0f, frequency)), envelopeStep, n / 4);
    float after = 0.0f;
    for (int p = n - period; p >= 0; p -= envelopeStep) {
        const float power = (sums[p + period] - sums[p]) / float(period);
        // A sixth of the note's amplitude (-16 dB): a slow bow or breath is heard from about
        // there; louder leftovers of the note before hide the rise, and the middle is taken.
        if (power < after / 36.0f)
            return sampleToSongSeconds(double(frame.startSample()) + double(p + period) - period / 36.0);
        after = std::max(after, power);
    }
    return sampleToSongSeconds(double(frame.endSample) - 0.5 * frame.size);
}

float MatchScoreToFFT::phaseFundamental(const Signalry::FFTFrame& frame, float expected) const
{
    // The phase each of the lowest overtones turned through since the frame a hop before gives
    // its frequency finer than the bins, and unlike the period of the whole wave it is not pulled
    // by stretched upper overtones (a piano's). Only while the overtone's level holds from frame to
    // frame: an onset's jump, or another note's partial fading in the same bin, leaves the phase
    // meaningless.
    const Signalry::FFTFrame previous = m_driver->frame(frame.index - 1);
    if (!previous.isValid() || previous.size != frame.size || !frame.spectrum || !previous.spectrum)
        return 0.0f;
    const double binHz = double(frame.sampleRate) / frame.size;
    const double advancePerBin = 2.0 * M_PI * frame.hop / frame.size;
    double weighted = 0.0, weights = 0.0;
    for (int h = 1; h <= phaseOvertones; ++h) {
        const float bin = float(h * expected / binHz);
        if (bin >= float(frame.binCount - 2))
            break;
        float position = 0.0f;
        const float m = magnitudeNear(frame, bin, quarterTone, &position);
        const int b = int(std::lround(position));
        if (b < 1 || b >= frame.binCount - 1)
            continue;
        const float before = previous.magnitudes[b];
        if (!(before > 0.7f * frame.magnitudes[b] && before < 1.4f * frame.magnitudes[b]))
            continue;
        const double turned = std::arg(frame.spectrum[b]) - std::arg(previous.spectrum[b]) - advancePerBin * b;
        const double hz = (b + std::remainder(turned, 2.0 * M_PI) / advancePerBin) * binHz;
        if (std::fabs(hz / binHz - position) > 0.5)
            continue;
        weighted += double(m) * hz;
        weights += double(m) * h;
    }
    return weights > 0.0 ? float(weighted / weights) : 0.0f;
}

float MatchScoreToFFT::measureFundamental(const Signalry::FFTFrame& frame, float expected) const
{
    // The squared difference of the newest input with itself a period later, searched a little
    // more than a semitone around the note's period: the pitch the player holds, finer than the
    // bins, and never an octave away.
    const float period = frame.sampleRate / expected;
    const int minLag = std::max(2, int(std::floor(period / searchRatio)) - 1);
    const int maxLag = int(std::ceil(period * searchRatio)) + 1;
    const int window = std::max(int(1.5f * float(maxLag)), 512);
    if (window + maxLag + 1 > frame.size)
        return 0.0f;
    const float* x = frame.raw + (frame.size - window - maxLag - 1);
    float* d = m_difference.data();
    int best = minLag;
    for (int tau = minLag; tau <= maxLag; ++tau) {
        float sum = 0.0f;
        for (int j = 0; j < window; ++j) {
            const float diff = x[j] - x[j + tau];
            sum += diff * diff;
        }
        d[tau - minLag] = sum;
        if (sum < d[best - minLag])
            best = tau;
    }
    if (best == minLag || best == maxLag)
        return 0.0f;
    const float a = d[best - 1 - minLag], b = d[best - minLag], c = d[best + 1 - minLag];
    const float denominator = a - 2.0f * b + c;
    const float shift = denominator > 0.0f ? std::clamp(0.5f * (a - c) / denominator, -0.5f, 0.5f) : 0.0f;
    return frame.sampleRate / (float(best) + shift);
}

} // namespace Hearken
