#pragma once

#include <Playfield/playfield_export.h>

#include <QColor>
#include <QString>

namespace Playfield {

// The colours of the game's screens, one set for the whole program.
class PLAYFIELD_EXPORT UIColors
{
public:
    static const UIColors& instance();

    QColor score; // staff lines and symbols
    QColor background; // screens behind the games
    QColor text; // labels and counters
    QColor accent; // the player's own marks: pitch, trail, indicators
    QColor good; // a note played well
    QColor medium; // a note played passably
    QColor bad; // a note missed or played badly
    QColor panel; // plates behind labels and buttons

    // The colour of a rated note: bad at 0, medium at 0.5, good at 1, blended in between.
    QColor quality(float quality) const;
    // By name ("score", "background", "text", "accent", "good", "medium", "bad", "panel");
    // the fallback for an unknown name.
    QColor byName(const QString& name, const QColor& fallback = QColor()) const;
};

} // namespace Playfield
