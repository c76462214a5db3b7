#pragma once

#include <KorvaleLauncher/korvalelauncher_export.h>

#include <QString>

namespace Playfield {
class GameplayContext;
}

namespace KorvaleLauncher {

// What a finished game made of a performance: a line per rated or missed note (index, name, song
// time, timing and pitch quality, points or "missed") and the totals.
class KORVALELAUNCHER_EXPORT ScoreReport
{
public:
    struct Totals
    {
        int notes = 0;
        int hit = 0;
        int missed = 0;
        // Hit notes whose pitch quality is below one half.
        int offPitch = 0;
        int points = 0;
    };

    static QString format(const Playfield::GameplayContext& context, Totals* totals = nullptr);
    // "C4", "A#3": the note number's name with its octave.
    static QString noteName(int noteNumber);
};

} // namespace KorvaleLauncher
