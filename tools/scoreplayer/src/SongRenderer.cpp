#include <ScorePlayer/SongRenderer.h>

#include <Scorebase/Sequencer.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/SongTimeStructure.h>

#include <Toneforge/Synthesizer.h>

#include <Signalry/AudioFileOutputUtil.h>

#include <Basalt/Trace.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ScorePlayer {

using Basalt::Trace;

namespace {

// The song's own length: the sequencer's start rebuilds the beat list, so a copy of the structure
// is rebuilt here to measure a song that has not started yet.
double songSeconds(const Scorebase::Song& song)
{
    Scorebase::SongTimeStructure timing = *song.timing();
    (void)timing.rebuildBeatList(); // bars it cannot hold leave it empty (traced): a song of no length
    return timing.songDurationSeconds();
}

std::int64_t cyclesFor(double seconds)
{
    return std::int64_t(std::ceil(seconds * SongRenderer::sampleRate / SongRenderer::framesPerCycle));
}

// Gathers the renderer's short cycles into large writes: a write per 64-frame cycle took a fifth of a
// rendering's time.
class BlockWriter
{
public:
    static constexpr int blockFrames = 16384;

    explicit BlockWriter(Signalry::AudioFileOutputUtil::Handle* file)
        : m_file(file)
    {
        m_block.reserve(blockFrames);
    }

    bool add(const float* samples, int count)
    {
        for (int done = 0; done < count;) {
            const int take = std::min(count - done, blockFrames - int(m_block.size()));
            m_block.insert(m_block.end(), samples + done, samples + done + take);
            done += take;
            if (int(m_block.size()) == blockFrames && !flush())
                return false;
        }
        return true;
    }

    bool flush()
    {
        if (m_block.empty())
            return true;
        const bool written = m_file->writeFrames(m_block.data(), int(m_block.size()));
        m_block.clear();
        return written;
    }

private:
    Signalry::AudioFileOutputUtil::Handle* m_file;
    std::vector<float> m_block;
};

} // namespace

std::int64_t SongRenderer::frameCount(const Scorebase::Song& song)
{
    if (song.timing()->measureCount() == 0)
        return 0;
    return cyclesFor(songSeconds(song) + tailSeconds) * framesPerCycle;
}

std::int64_t SongRenderer::render(
    const std::shared_ptr<Scorebase::Song>& song, Toneforge::Synthesizer& synthesizer, const Sink& sink)
{
    if (!song) {
        Trace::error("SongRenderer::render # No song");
        return -1;
    }
    if (song->timing()->measureCount() == 0) {
        Trace::error("SongRenderer::render # The song has no bars");
        return -1;
    }
    const double seconds = songSeconds(*song);
    if (!(seconds <= maxSeconds)) {
        Trace::error("SongRenderer::render # The song lasts %.0f seconds, more than %.0f", seconds, maxSeconds);
        return -1;
    }
    const std::int64_t cycles = cyclesFor(seconds + tailSeconds);

    std::vector<float> buffer(framesPerCycle);
    float* channels[] = {buffer.data()};
    const float secondsPerCycle = float(framesPerCycle) / float(sampleRate);

    synthesizer.setOutputChannels(1);
    synthesizer.prepareForOperation();
    Scorebase::Sequencer sequencer;
    sequencer.setSong(song);
    sequencer.start(Scorebase::SongTime(0, 0.0f), synthesizer);
    for (std::int64_t cycle = 0; cycle < cycles; ++cycle) {
        // At the song's end the tracks release every note still sounding; the tail lets them fade.
        sequencer.update(secondsPerCycle, synthesizer);
        synthesizer.prepareForCycle(framesPerCycle);
        synthesizer.calculateCycle(channels);
        if (!sink(buffer.data(), framesPerCycle)) {
            sequencer.stop(synthesizer);
            return -1;
        }
    }
    sequencer.stop(synthesizer);
    return cycles * framesPerCycle;
}

bool SongRenderer::renderToFile(
    const std::shared_ptr<Scorebase::Song>& song, Toneforge::Synthesizer& synthesizer, const QString& path)
{
    // Written beside the target and moved over it only when complete, so a failed rendering leaves
    // whatever file was there.
    const QString partial = path + QStringLiteral(".part");
    std::int64_t frames = -1;
    {
        Signalry::AudioFileOutputUtil output(partial, 1, sampleRate, Signalry::AudioFileOutputUtil::wavExFloat);
        Signalry::AudioFileOutputUtil::Handle* file = output.handle();
        if (!file) {
            Trace::error("SongRenderer::renderToFile # Cannot create %s", qUtf8Printable(partial));
            return false;
        }
        BlockWriter writer(file);
        frames = render(
            song, synthesizer, [&writer](const float* samples, int count) { return writer.add(samples, count); });
        if (frames >= 0 && !writer.flush())
            frames = -1;
        if (!output.close())
            frames = -1;
    }
    if (frames < 0) {
        QFile::remove(partial);
        Trace::error("SongRenderer::renderToFile # Could not write %s", qUtf8Printable(path));
        return false;
    }
    // Moved over the old file in one step, so that no failure between two steps loses both.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(path).toStdString(), error);
    if (error) {
        QFile::remove(partial);
        Trace::error("SongRenderer::renderToFile # Could not move the rendering to %s", qUtf8Printable(path));
        return false;
    }
    return true;
}

} // namespace ScorePlayer
