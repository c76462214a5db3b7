#include <Timbrekit/InstrumentReplicator.h>

#include <Signalry/AnalysisWindow.h>
#include <Signalry/FFT.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/NoteStr.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Timbrekit {

using NoteReplicator = InstrumentReplicator::NoteReplicator;

namespace {

// Each analysis frame holds this many periods of the fundamental, and at least minimumWindowSeconds.
constexpr double windowPeriods = 10.0;
constexpr double minimumWindowSeconds = 0.03;
// Every frame is a keypoint for this long; after it the keypoints thin out.
constexpr double denseSeconds = 0.1;
// Overtones above this share of the spectrum are not looked for.
constexpr float spectrumShare = 0.85f;
// Under the Hann window a sine's normalised peak is a quarter of its amplitude.
constexpr float peakToAmplitude = 4.0f;
constexpr int peakEnergyBins = 2;
// Amplitudes are taken as at least this before their logarithm, so that silence decays finitely.
constexpr float smallestAmplitude = 1e-9f;
constexpr float extrapolatedSeconds[] = {0.5f, 1.0f, 2.0f, 4.0f};

int powerOfTwoAtLeast(double length)
{
    int size = 1;
    while (size < length && size < (1 << 30))
        size *= 2;
    return size;
}

} // namespace

NoteReplicator::Geometry NoteReplicator::geometry(Toneforge::NoteNumber note, float sampleRate)
{
    const double fundamental = Toneforge::NoteOn::keyToFrequencyF(float(note), 440.0f);
    const double wanted = std::max(windowPeriods * sampleRate / fundamental, minimumWindowSeconds * sampleRate);
    Geometry shape;
    shape.fftSize = powerOfTwoAtLeast(wanted);
    shape.hop = shape.fftSize / 4;
    shape.fundamentalBin = float(fundamental * shape.fftSize / sampleRate);
    shape.peakWidth = std::max(2, int(0.15f * shape.fundamentalBin));
    return shape;
}

NoteReplicator::NoteReplicator() = default;

void NoteReplicator::setSamples(std::vector<float> samples, int leadingMargin, int trailingMargin)
{
    m_samples = std::move(samples);
    m_leadingMargin = std::max(leadingMargin, 0);
    m_trailingMargin = std::max(trailingMargin, 0);
}

void NoteReplicator::clearAmplitudes()
{
    m_amplitudes = OvertoneDynamics::NoteAmplitudes();
}

bool NoteReplicator::replicateOvertones()
{
    clearAmplitudes();
    const Toneforge::NoteStr name = Toneforge::noteNumberToString(m_noteNumber);
    if (!(m_sampleRate > 0.0f && std::isfinite(m_sampleRate)) || m_settings.overtoneCount < 1
        || quint32(m_settings.overtoneCount) > OvertoneDynamics::NoteAmplitudes::maxOvertones) {
        Basalt::Trace::error("InstrumentReplicator::NoteReplicator::replicateOvertones # Cannot analyse note %s at "
                             "%.1f Hz with %d overtones",
            name.c_str(), double(m_sampleRate), m_settings.overtoneCount);
        return false;
    }
    const Geometry shape = geometry(m_noteNumber, m_sampleRate);
    const long long length = (long long)m_samples.size() - m_leadingMargin - m_trailingMargin;
    const long long hops = length / shape.hop;
    if (hops < 2) {
        Basalt::Trace::error(
            "InstrumentReplicator::NoteReplicator::replicateOvertones # Note %s is too short: %d samples, window %d "
            "samples",
            name.c_str(), int(std::clamp<long long>(length, INT_MIN, INT_MAX)), shape.hop);
        return false;
    }

    Signalry::AnalysisWindow window;
    window.resize(shape.fftSize);
    window.setWindowFunction(Signalry::AnalysisWindow::Hann);
    Signalry::FFT fft;
    if (!fft.prepare(shape.fftSize, false) || !m_spectrogram.calculate(m_samples, shape.hop, fft, window, true))
        return false;

    // A note so low that half a window exceeds its margin starts at the first frame; it still ends
    // where its frames would have.
    const long long wantedFirst = (m_leadingMargin - shape.fftSize / 2) / shape.hop;
    const long long endFrame = wantedFirst + hops - 1;
    const int firstFrame = int(std::max(wantedFirst, 0LL));

    m_amplitudes.setVolume(int(m_volume));
    const auto overtones = unsigned(m_settings.overtoneCount);
    long long frame = firstFrame;
    unsigned keypoint = 0;
    int step = 1;
    do {
        m_amplitudes.resize(keypoint + 1, overtones);
        // The step in effect when the keypoint is taken, even when the next one lies further.
        m_amplitudes.setKeypointDuration(int(keypoint), float(step * shape.hop) / m_sampleRate);
        measureOvertones(keypoint, int(frame), shape);
        if (double(frame - firstFrame) * shape.hop / m_sampleRate > denseSeconds && keypoint % 2 == 1)
            ++step;
        frame += step;
        ++keypoint;
    } while (frame < endFrame);
    // The record is all that is read afterwards; the spectra of a long note are large.
    m_spectrogram = Signalry::Spectrogram();
    return true;
}

void NoteReplicator::measureOvertones(unsigned keypoint, int frame, const Geometry& shape)
{
    const float highest = spectrumShare * float(m_spectrogram.frequencyBinCount());
    float bin = 0.0f;
    for (unsigned overtone = 0; overtone < m_amplitudes.overtoneCount(); ++overtone) {
        // One fundamental above the previous peak, so stretched partials are followed.
        bin += shape.fundamentalBin;
        if (bin > highest)
            break;
        bin = m_spectrogram.findLocalMaximum(bin, frame, shape.peakWidth);
        const float amplitude = peakToAmplitude * m_spectrogram.peakEnergyNear(bin, frame, peakEnergyBins);
        if (amplitude <= 0.0f)
            Basalt::Trace::warning(
                "InstrumentReplicator::NoteReplicator::replicateOvertones # Zero energy at overtone %d", overtone + 1);
        m_amplitudes.setAmplitude(keypoint, overtone, amplitude);
    }
}

bool NoteReplicator::extrapolateDecays()
{
    Basalt::Trace::debug("InstrumentReplicator::NoteReplicator::extrapolateDecays");
    const unsigned measured = unsigned(m_amplitudes.keypointCount());
    const unsigned overtones = unsigned(m_amplitudes.overtoneCount());
    const unsigned added = unsigned(std::size(extrapolatedSeconds));
    m_amplitudes.resize(measured + added, overtones);
    for (unsigned i = 0; i < added; ++i)
        m_amplitudes.setKeypointDuration(int(measured + i), extrapolatedSeconds[i]);
    std::vector<float> times(measured + added);
    for (unsigned k = 1; k < times.size(); ++k)
        times[k] = times[k - 1] + m_amplitudes.keypointDurations()[k - 1];
    auto logAmplitude = [this](unsigned k, unsigned overtone) {
        return std::log(std::max(m_amplitudes.amplitude(k, overtone), smallestAmplitude));
    };

    bool result = true;
    for (unsigned overtone = 0; overtone < overtones; ++overtone) {
        const int peak = m_amplitudes.overtoneMaximumAmplitudeKeypoint(overtone);
        if (peak < 0 || unsigned(peak) + 1 >= measured) {
            Basalt::Trace::warning("InstrumentReplicator::NoteReplicator::extrapolateDecay # Invalid max keypoint");
            result = false;
            continue;
        }
        const float peakLog = logAmplitude(unsigned(peak), overtone);
        float slope = 0.0f;
        for (unsigned k = unsigned(peak) + 1; k < measured; ++k)
            slope += (logAmplitude(k, overtone) - peakLog) / (times[k] - times[size_t(peak)]);
        slope /= float(measured - unsigned(peak) - 1);
        // Keypoints without duration give no slope: the overtone then holds its last amplitude.
        const float last = m_amplitudes.amplitude(measured - 1, overtone);
        for (unsigned k = measured; k < measured + added; ++k) {
            const float value = std::isfinite(slope) ? last * std::exp(slope * (times[k] - times[measured - 1])) : last;
            m_amplitudes.setAmplitude(k, overtone, std::isfinite(value) ? value : last);
        }
    }
    return result;
}

} // namespace Timbrekit
