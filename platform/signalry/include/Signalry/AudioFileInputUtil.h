#pragma once

#include <Patterns/NotCopyable.h>
#include <Signalry/signalry_export.h>

#include <QString>

#include <cstdint>
#include <vector>

struct sf_private_tag;

namespace Signalry {

// Reads audio files (WAV and whatever else libsndfile knows). An object streams the interleaved frames
// of one file; readMonoFile reads a whole file into memory at once. Not for the audio thread: every
// call may do file I/O.
class SIGNALRY_EXPORT AudioFileInputUtil : private Patterns::NotCopyable
{
public:
    static constexpr int graphSampleRate = 44100;

    // Opens the file; isOpen() tells whether that worked (a failure is traced).
    explicit AudioFileInputUtil(const QString& path);
    ~AudioFileInputUtil();

    bool isOpen() const { return m_file != nullptr; }
    int channelCount() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    // As the file's header says; reading stops at the real end, which may come earlier.
    std::int64_t frameCount() const { return m_frames; }

    // Reads up to frameCount interleaved frames into frames (frameCount * channelCount() floats);
    // returns the number of frames read, 0 at the end of the file or when it is not open.
    int readFrames(float* frames, int frameCount);

    // Every remaining frame, interleaved. The result grows with what is really read, so a header
    // that claims more than the file holds costs nothing.
    std::vector<float> readAllFrames();

    // The whole file as mono floats (channels averaged); empty when it cannot be read. sampleRate,
    // when given, receives the rate of the result. With resampleToGraphRate the samples are
    // converted to 44100 Hz, the rate of the audio graph, so a caller that does not ask for the
    // rate still knows it; a file of fewer than 4000 samples a second is then refused (traced).
    [[nodiscard]] static std::vector<float> readMonoFile(
        const QString& path, int* sampleRate, bool resampleToGraphRate);

    // Band-limited (windowed sinc) conversion of mono samples between two rates.
    static std::vector<float> resample(const std::vector<float>& samples, int fromRate, int toRate);

private:
    sf_private_tag* m_file = nullptr;
    int m_channels = 0;
    int m_sampleRate = 0;
    std::int64_t m_frames = 0;
};

} // namespace Signalry
