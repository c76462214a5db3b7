/*
 * Writes interleaved float frames to a sound file through libsndfile. The constructor checks the
 * layout and creates the file, and only when both succeed is there a handle to write through.
 * close(), which the destructor also calls, ends it; writeFrames() and close() return false on
 * failure.
 */
#include <Signalry/AudioFileOutputUtil.h>

#include <Basalt/Trace.h>

#include <sndfile.h>

namespace Signalry {

bool AudioFileOutputUtil::Handle::writeFrames(const float* frames, int frameCount)
{
    // Writing no frames succeeds, while a negative count fails without a trace.
    if (frameCount <= 0)
        return frameCount == 0;
    const sf_count_t written = sf_writef_float(m_file, frames, frameCount);
    // Counted before the check below, so the frames of a short write are included.
    if (written > 0)
        m_framesWritten += written;
    if (written != frameCount) {
        Basalt::Trace::error("AudioFileOutputUtil::Handle::writeFrames # Wrote %lld of %d frames: %s",
            static_cast<long long>(written), frameCount, sf_strerror(m_file));
        return false;
    }
    return true;
}

AudioFileOutputUtil::AudioFileOutputUtil(const QString& path, int channels, int sampleRate, int fileType)
    : m_path(path)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = fileType;
    const QByteArray name = path.toLocal8Bit();
    // Checked before sf_open() is reached, so a refused layout leaves a file already at the path
    // untouched.
    if (channels < 1 || sampleRate < 1 || !sf_format_check(&info)) {
        Basalt::Trace::error("AudioFileOutputUtil::AudioFileOutputUtil # %s: %d channels at %d Hz in type 0x%x cannot "
                             "be written",
            name.constData(), channels, sampleRate, fileType);
        return;
    }
    SNDFILE* file = sf_open(name.constData(), SFM_WRITE, &info);
    if (!file) {
        Basalt::Trace::error("AudioFileOutputUtil::AudioFileOutputUtil # Could not create %s: %s", name.constData(),
            sf_strerror(nullptr));
        return;
    }
    // Integer files keep overloaded samples at full scale instead of wrapping them around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    m_handle.reset(new Handle(file, channels));
}

AudioFileOutputUtil::~AudioFileOutputUtil()
{
    // Nobody is left to tell; close() traced a failure. Callers that must know close first.
    (void)close();
}

bool AudioFileOutputUtil::close()
{
    if (!m_handle)
        return true;
    const int result = sf_close(m_handle->m_file);
    // Dropped whatever sf_close() returned, so a later close() or the destructor cannot close the
    // same file twice.
    m_handle.reset();
    if (result != 0) {
        // The closed file can no longer be asked for its error, so the text comes from the
        // returned code.
        Basalt::Trace::error("AudioFileOutputUtil::close # Closing %s failed: %s", m_path.toLocal8Bit().constData(),
            sf_error_number(result));
        return false;
    }
    return true;
}

} // namespace Signalry
