#pragma once

#include <memory>

namespace Audioweave {
class AudioDriver;
}

namespace Scorebase {
class Song;
}

namespace Toneforge {
class Synthesizer;
}

namespace ScorePlayer {

// Plays a song through the audio graph: the synthesizer runs in a module heard on the device, and a
// sequencer module feeds it the song's notes. Blocks for the song's length and a tail, then takes
// both modules out and stops the driver.
class GraphPlayer
{
public:
    // False, traced, when the driver cannot be started or the graph does not take the modules in.
    [[nodiscard]] static bool play(std::shared_ptr<Scorebase::Song> song,
        std::shared_ptr<Toneforge::Synthesizer> synthesizer, std::shared_ptr<Audioweave::AudioDriver> driver);
};

} // namespace ScorePlayer
