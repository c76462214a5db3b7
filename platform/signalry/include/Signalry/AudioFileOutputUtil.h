#pragma once

#include <Patterns/NotCopyable.h>
#include <Signalry/signalry_export.h>

#include <QString>

#include <cstdint>
#include <memory>

struct sf_private_tag;

namespace Signalry {

// Writes an audio file through libsndfile: by default a WAV file of 32-bit float samples, so what is
// written reads back unchanged. The file is created by the constructor and closed by close() or the
// destructor. Not for the audio thread: writing is file I/O.
class SIGNALRY_EXPORT AudioFileOutputUtil : private Patterns::NotCopyable
{
public:
    // libsndfile's numbering of file types: major format | sample encoding.
    static constexpr int wavFloat = 0x010006;
    static constexpr int wavPcm16 = 0x010002;
    static constexpr int wavPcm24 = 0x010003;
    // 32-bit float in the extensible WAV form: the format chunk carries the extension that float
    // files are expected to have, so other tools read it without complaint.
    static constexpr int wavExFloat = 0x130006;

    // The open file; the output util owns it.
    class SIGNALRY_EXPORT Handle : private Patterns::NotCopyable
    {
    public:
        // Appends frameCount interleaved frames; false (traced) when the file refuses them.
        [[nodiscard]] bool writeFrames(const float* frames, int frameCount);
        std::int64_t framesWritten() const { return m_framesWritten; }
        int channelCount() const { return m_channels; }

    private:
        friend class AudioFileOutputUtil;
        Handle(sf_private_tag* file, int channels)
            : m_file(file)
            , m_channels(channels)
        { }
        sf_private_tag* m_file;
        int m_channels;
        std::int64_t m_framesWritten = 0;
    };

    AudioFileOutputUtil(const QString& path, int channels, int sampleRate, int fileType = wavFloat);
    ~AudioFileOutputUtil();

    // Null when the file could not be created (traced).
    Handle* handle() const { return m_handle.get(); }
    bool isOpen() const { return m_handle != nullptr; }
    // Closes the file; the handle is gone afterwards. False, traced, when closing failed.
    [[nodiscard]] bool close();

private:
    QString m_path;
    std::unique_ptr<Handle> m_handle;
};

} // namespace Signalry
