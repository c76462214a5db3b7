#pragma once

#include <Playfield/playfield_export.h>

#include <QPointF>

namespace Playfield {

// Where the views drew the notes of the melody, by note index (the order of the track's notes).
class PLAYFIELD_EXPORT NoteLocations
{
public:
    virtual ~NoteLocations();
    virtual int noteCount() const = 0;
    // The centre of the note's head in scene units; (0, 0) for an index out of range.
    virtual QPointF noteCenter(int noteIndex) const = 0;
};

} // namespace Playfield
