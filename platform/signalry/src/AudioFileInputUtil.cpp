/*
 * Reads sound files through libsndfile as interleaved floats and turns them into mono signals. The
 * constructor opens the file and takes over its layout, and each read goes on from where the last
 * one stopped, so readAllFrames() returns what is left. readMonoFile() chains the steps: open,
 * read, average the channels and, if asked, resample() to the graph rate with a windowed sinc.
 */
#include <Signalry/AudioFileInputUtil.h>

#include <Basalt/Trace.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Signalry {

namespace {

constexpr int readChunkFrames = 4096;
// No recording is made at fewer samples a second. Below it a small file can claim hours: a header
// saying 1 Hz turns every stored frame into a second of 44100 samples to compute and hold.
constexpr int lowestResampledRate = 4000;

// Blackman-windowed sinc, zero beyond the window.
double windowedSinc(double x, double halfWidth)
{
    if (std::fabs(x) >= halfWidth)
        return 0.0;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    // The phase runs from 0 at -halfWidth through pi at x = 0 to 2 pi at halfWidth, so the weight
    // is 1 in the centre and falls to 0 at both edges.
    const double phase = std::numbers::pi * (x / halfWidth + 1.0);
    const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
    return sinc * window;
}

} // namespace

AudioFileInputUtil::AudioFileInputUtil(const QString& path)
{
    SF_INFO info{};
    const QByteArray name = path.toLocal8Bit();
    m_file = sf_open(name.constData(), SFM_READ, &info);
    if (!m_file) {
        Basalt::Trace::error(
            "AudioFileInputUtil::AudioFileInputUtil # Could not open %s: %s", name.constData(), sf_strerror(nullptr));
        return;
    }
    // readMonoFile() divides by the channel count and resample() needs a positive rate, so such a
    // file is closed and treated like one that did not open.
    if (info.channels < 1 || info.samplerate < 1) {
        Basalt::Trace::error("AudioFileInputUtil::AudioFileInputUtil # %s has %d channels at %d Hz", name.constData(),
            info.channels, info.samplerate);
        sf_close(m_file);
        m_file = nullptr;
        return;
    }
    m_channels = info.channels;
    m_sampleRate = info.samplerate;
    m_frames = info.frames;
}

AudioFileInputUtil::~AudioFileInputUtil()
{
    if (m_file)
        sf_close(m_file);
}

// Counts are in frames, so the buffer must hold frameCount times the channel count of floats. The
// result may be smaller than asked for, and is 0 at the end of the file.
int AudioFileInputUtil::readFrames(float* frames, int frameCount)
{
    if (!m_file || frameCount <= 0)
        return 0;
    return static_cast<int>(sf_readf_float(m_file, frames, frameCount));
}

std::vector<float> AudioFileInputUtil::readAllFrames()
{
    std::vector<float> result;
    if (!m_file)
        return result;
    std::vector<float> chunk(static_cast<std::size_t>(readChunkFrames) * m_channels);
    for (;;) {
        const int read = readFrames(chunk.data(), readChunkFrames);
        if (read <= 0)
            break;
        // Only the part just read is appended, since a short chunk still has older samples behind
        // it.
        result.insert(result.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(read) * m_channels);
    }
    return result;
}

std::vector<float> AudioFileInputUtil::readMonoFile(const QString& path, int* sampleRate, bool resampleToGraphRate)
{
    AudioFileInputUtil input(path);
    if (!input.isOpen())
        return {};
    // Tested before the read, so a refused file is never loaded into memory.
    if (resampleToGraphRate && input.sampleRate() < lowestResampledRate) {
        Basalt::Trace::error("AudioFileInputUtil::readMonoFile # %s has %d samples a second, too few for a recording",
            path.toLocal8Bit().constData(), input.sampleRate());
        return {};
    }
    const std::vector<float> frames = input.readAllFrames();
    const int channels = input.channelCount();
    std::vector<float> mono(frames.size() / static_cast<std::size_t>(channels));
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        // The average keeps the level of equal channels, while opposite ones cancel: 0.5 and -0.5
        // give 0.
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            sum += frames[frame * channels + channel];
        mono[frame] = sum / static_cast<float>(channels);
    }
    int rate = input.sampleRate();
    if (resampleToGraphRate && rate != graphSampleRate) {
        mono = resample(mono, rate, graphSampleRate);
        rate = graphSampleRate;
    }
    // Reports the rate of the returned samples, which is the graph rate after resampling. On the
    // failure paths above the caller's variable is left as it was.
    if (sampleRate)
        *sampleRate = rate;
    return mono;
}

std::vector<float> AudioFileInputUtil::resample(const std::vector<float>& samples, int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0) {
        Basalt::Trace::error("AudioFileInputUtil::resample # Cannot convert %d Hz to %d Hz", fromRate, toRate);
        return {};
    }
    if (fromRate == toRate || samples.empty())
        return samples;
    // Input samples per output sample: 88200 Hz to 44100 Hz gives step 2, cutoff 0.5 and a half
    // width of 32 input samples; raising the rate keeps cutoff 1 and a half width of 16.
    const double step = static_cast<double>(fromRate) / toRate;
    // Lowering the rate narrows the pass band so that nothing above the new Nyquist frequency folds back.
    const double cutoff = std::min(1.0, 1.0 / step);
    constexpr double zeroCrossings = 16.0;
    const double halfWidth = zeroCrossings / cutoff;
    // The last output lies at or before the last input sample: 5 samples at step 2 give floor(4 /
    // 2) + 1 = 3 outputs, at positions 0, 2 and 4. The early return for empty input keeps size() -
    // 1 from wrapping.
    const auto outputCount = static_cast<std::size_t>(std::floor(static_cast<double>(samples.size() - 1) / step)) + 1;
    const auto last = static_cast<std::ptrdiff_t>(samples.size()) - 1;
    std::vector<float> result(outputCount);
    for (std::size_t index = 0; index < outputCount; ++index) {
        const double position = static_cast<double>(index) * step;
        // The sum is clipped to the signal, so neighbours before its start or past its end count
        // as 0.
        const auto first = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(std::ceil(position - halfWidth)));
        const auto end = std::min<std::ptrdiff_t>(last, static_cast<std::ptrdiff_t>(std::floor(position + halfWidth)));
        double sum = 0.0;
        for (std::ptrdiff_t source = first; source <= end; ++source)
            sum += samples[static_cast<std::size_t>(source)]
                * windowedSinc((position - static_cast<double>(source)) * cutoff, zeroCrossings);
        // Stretching the sinc by 1 / cutoff raises the sum of its weights by about the same
        // factor, near 2 at cutoff 0.5; multiplying by cutoff brings the gain back to about 1.
        result[index] = static_cast<float>(sum * cutoff);
    }
    return result;
}

} // namespace Signalry
