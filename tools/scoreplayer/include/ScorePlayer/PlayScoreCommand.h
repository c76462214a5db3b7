#pragma once

#include <QStringList>

namespace ScorePlayer {

// The playscore program: a MusicXML score played on the example instruments, written to a WAV file
// with --output, otherwise played on the sound card.
class PlayScoreCommand
{
public:
    // arguments as a program receives them, the program name first. Returns the exit code: 0 when
    // the score was written or played, 1 when it was not (the reason on standard error), 2 for
    // wrong usage. Messages go to standard output and standard error.
    [[nodiscard]] static int run(const QStringList& arguments);
};

} // namespace ScorePlayer
