#pragma once

#include <Timbrekit/SynthesisExamples.h>

#include <memory>

namespace Voicebook {
class InstrumentId;
}

namespace Scorebase {
class Song;
}

namespace Toneforge {
class Synthesizer;
}

namespace ScorePlayer {

// Seats every track of a song at an example instrument: track i moves to channel i, and one
// synthesizer from the example factory plays every channel.
class ExampleOrchestra
{
public:
    // Bowed strings get the second example, whose slow attack is nearer a bow; every other
    // instrument gets the first, which speaks at once.
    static Timbrekit::SynthesisExamples::InstrumentType instrumentTypeFor(const Voicebook::InstrumentId& instrument);

    // The synthesizer, not yet prepared for operation; null, traced, for a song without tracks.
    // Moves the notes of every track to the track's channel.
    [[nodiscard]] static std::shared_ptr<Toneforge::Synthesizer> seat(Scorebase::Song& song);
};

} // namespace ScorePlayer
