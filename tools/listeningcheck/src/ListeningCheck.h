#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Scorebase {
class Song;
class TimedNotes;
}

namespace ListeningCheck {

// How well the game hears the bundled scores: each melody is rendered (with four count-in clicks
// first) by several renderers, changed by a variant (a semitone up or down, 100 ms late, white noise
// 20 dB under) and listened to block by block as the game listens, with the follow-click clock and
// the click delay the click detector measured. Each rendering passes or fails its gates.
class Checker
{
public:
    struct Options
    {
        QString scoresDir;
        bool shortSet = false;
        // Where the FluidSynth renderings are made; a temporary folder when empty.
        QString workDir;
        // Prints every note as it was heard, to standard error.
        bool verbose = false;
        // Only the scores whose names hold this text.
        QString only;
    };

    struct Result
    {
        QString score;
        QString renderer;
        QString variant;
        int notes = 0;
        int withinWindows = 0; // |offset| <= 0.2 s and pitch in the perfect range
        int ratedPlayed = 0; // pitch quality above 0
        int octaveErrors = 0;
        double meanOffset = 0.0;
        double measuredDelay = 0.0;
        bool pass = false;
        QString failure;
    };

    explicit Checker(const Options& options);

    // Every score × renderer × variant; the renderers that cannot run here are skipped with a
    // note on standard error.
    std::vector<Result> run();
    static QString table(const std::vector<Result>& results);

private:
    Options m_options;
};

} // namespace ListeningCheck
