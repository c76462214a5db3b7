#include <Hearken/StaticAudioAnalysis.h>

#include "YinEstimator.h"

#include <Basalt/Trace.h>
#include <Voicebook/Instruments.h>

#include <algorithm>
#include <cmath>

namespace Hearken {

namespace {

// Frames of one pitch belong to one note while they stay within this many semitones of its start.
constexpr float pitchTolerance = 0.5f;
// Unvoiced frames a note may hold without ending (a bow change, a noisy frame).
constexpr int gapFrames = 2;
constexpr double shortestNoteSeconds = 0.05;
// A re-attack on the same pitch: the loudness doubles from a dip under half the note's loudest.
constexpr float attackRise = 2.0f;

struct Frame
{
    float frequency = 0.0f;
    float key = 0.0f;
};

float toKey(float frequency, float a4)
{
    return 69.0f + 12.0f * std::log2(frequency / a4);
}

// The loudness over the period ending at a sample, from running sums of the squared samples.
class Loudness
{
public:
    explicit Loudness(const std::vector<float>& samples)
        : m_sums(samples.size() + 1, 0.0)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            m_sums[i + 1] = m_sums[i] + double(samples[i]) * samples[i];
    }

    float at(double sample, int period) const
    {
        const long end = std::clamp(long(sample), 0L, long(m_sums.size() - 1));
        const long begin = std::max(0L, end - long(period));
        return end > begin ? float(std::sqrt((m_sums[size_t(end)] - m_sums[size_t(begin)]) / double(end - begin))) : 0.0f;
    }

private:
    std::vector<double> m_sums;
};

struct Segment
{
    int first = 0;
    int last = 0;
};

} // namespace

bool StaticAudioAnalysis::analyzeAudio(const std::vector<float>& input, const Settings& settings)
{
    m_notes.clear();
    const float rate = settings.sampleRate;
    if (!(rate >= 8000.0f && rate <= 384000.0f)) {
        Basalt::Trace::error("StaticAudioAnalysis::analyzeAudio # Invalid sample rate %.1f", double(rate));
        return false;
    }
    const float a4 = settings.a4Frequency > 0.0f ? settings.a4Frequency : 440.0f;
    std::vector<float> samples(input);
    for (float& x : samples)
        x = std::isfinite(x) ? x : 0.0f;

    const auto range = Voicebook::Instruments::getInstrumentRange(settings.instrument, a4);
    YinEstimator yin;
    yin.configure(rate, range.lowFrequency, range.highFrequency);
    const int length = yin.frameLength();
    std::vector<float> padded(samples);
    padded.resize(samples.size() + size_t(length), 0.0f);

    // Frame k covers samples k * hop onwards; its estimate belongs to its middle.
    const int frameCount = int(samples.size() / hop) + 1;
    std::vector<Frame> frames(size_t(std::max(0, frameCount)));
    for (int k = 0; k < frameCount; ++k) {
        const YinEstimator::Result r = yin.estimate(padded.data() + size_t(k) * hop);
        if (r.frequency > 0.0f)
            frames[size_t(k)] = {r.frequency, toKey(r.frequency, a4)};
    }
    const Loudness loudness(samples);
    const double halfFrame = 0.5 * length;
    auto centre = [&](int k) { return double(k) * hop + halfFrame; };

    // Runs of voiced frames that keep one pitch, split where the same pitch is attacked again.
    std::vector<Segment> segments;
    int k = 0;
    while (k < frameCount) {
        if (frames[size_t(k)].frequency <= 0.0f) {
            ++k;
            continue;
        }
        Segment s{k, k};
        const float key = frames[size_t(k)].key;
        const int period = int(rate / frames[size_t(k)].frequency);
        float loudest = loudness.at(centre(k), period);
        float dip = loudest;
        int gap = 0;
        int j = k + 1;
        for (; j < frameCount; ++j) {
            const Frame& f = frames[size_t(j)];
            if (f.frequency <= 0.0f) {
                if (++gap > gapFrames)
                    break;
                continue;
            }
            if (std::fabs(f.key - key) > pitchTolerance)
                break;
            const float level = loudness.at(centre(j) + halfFrame, period);
            if (dip < 0.5f * loudest && level > attackRise * dip)
                break;
            loudest = std::max(loudest, level);
            dip = level < dip || level > 0.9f * loudest ? level : dip;
            gap = 0;
            s.last = j;
        }
        segments.push_back(s);
        k = s.last + 1;
    }

    const double minimumSeconds = std::max(shortestNoteSeconds, double(std::max(0, settings.minimumHops) * hop) / rate);
    double previousEnd = 0.0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        std::vector<float> pitches;
        const int trim = (s.last - s.first + 1) * 15 / 100;
        for (int j = s.first + trim; j <= s.last - trim; ++j)
            if (frames[size_t(j)].frequency > 0.0f)
                pitches.push_back(frames[size_t(j)].frequency);
        if (pitches.empty())
            continue;
        std::nth_element(pitches.begin(), pitches.begin() + std::ptrdiff_t(pitches.size() / 2), pitches.end());
        const float frequency = pitches[pitches.size() / 2];
        const int period = std::max(16, int(rate / frequency));

        // The start: where the loudness last rose from under a third of the note's, looked for
        // around the first voiced frame. Without such a rise the note followed another without a
        // break, and starts where that one ended (the frames between, holding both, are dropped
        // as too short), or mid-frame after a longer gap.
        const double c0 = centre(s.first);
        const bool follows = previousEnd > 0.0 && c0 - previousEnd <= 2.0 * halfFrame + 4.0 * hop;
        float reference = 0.0f;
        for (double p = c0; p <= c0 + halfFrame + 0.02 * rate; p += 32.0)
            reference = std::max(reference, loudness.at(p, period));
        double start = follows ? previousEnd : c0;
        for (double p = c0 + halfFrame; p >= c0 - halfFrame; p -= 16.0) {
            if (loudness.at(p, period) < reference / 3.0f) {
                // A third of the loudness over the period ending at p: a ninth of it has sounded.
                start = p - period / 9.0;
                break;
            }
        }
        start = std::max(start, previousEnd);
        double end = centre(s.last) + 0.5 * hop;
        if (settings.decayExtrapolation) {
            const double limit = i + 1 < segments.size() ? centre(segments[i + 1].first) - halfFrame : double(samples.size());
            const float floor = reference * 0.01f;
            while (end + 32.0 < limit && loudness.at(end + 32.0, period) > floor)
                end += 32.0;
        }
        end = std::min(end, double(samples.size()));
        if ((end - start) / rate < minimumSeconds)
            continue;
        m_notes.push_back({start / rate, (end - start) / rate, frequency});
        previousEnd = end;
        if (settings.noteLimit >= 0 && int(m_notes.size()) >= settings.noteLimit)
            break;
    }
    return true;
}

} // namespace Hearken
