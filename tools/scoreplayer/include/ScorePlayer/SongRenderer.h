#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace Scorebase {
class Song;
}

namespace Toneforge {
class Synthesizer;
}

namespace ScorePlayer {

// Renders a song offline: the sequencer plays it into the synthesizer cycle by cycle, from its first
// bar to its end and then for a tail in which the last notes fade out. Mono, 44100 Hz; notes start
// and stop at cycle boundaries.
class SongRenderer
{
public:
    static constexpr int sampleRate = 44100;
    static constexpr int framesPerCycle = 64;
    static constexpr double tailSeconds = 1.0;
    // Longer songs (only a broken score has them) are refused rather than filling the disk.
    static constexpr double maxSeconds = 3.0 * 3600.0;

    // Receives each cycle's samples; false stops the rendering.
    using Sink = std::function<bool(const float* samples, int count)>;

    // Whole cycles that cover the song and the tail; 0 for a song without bars.
    static std::int64_t frameCount(const Scorebase::Song& song);

    // Prepares the synthesizer for operation, plays the song from its start and hands every cycle to
    // the sink. Returns the frames delivered, or -1 (traced) when the song has no bars, is too long
    // or the sink refused a cycle.
    [[nodiscard]] static std::int64_t render(
        const std::shared_ptr<Scorebase::Song>& song, Toneforge::Synthesizer& synthesizer, const Sink& sink);

    // The rendering as a 32-bit float WAV file; false (traced) when it cannot be written.
    // Written beside the path and moved there when complete: a failure leaves an existing file as it was.
    [[nodiscard]] static bool renderToFile(
        const std::shared_ptr<Scorebase::Song>& song, Toneforge::Synthesizer& synthesizer, const QString& path);
};

} // namespace ScorePlayer
