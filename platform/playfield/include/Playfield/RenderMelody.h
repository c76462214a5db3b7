#pragma once

#include <Playfield/NoteLocations.h>
#include <Playfield/RenderObject.h>
#include <Playfield/playfield_export.h>

#include <QColor>
#include <QRectF>

#include <memory>
#include <vector>

namespace Scorebase {
class SequenceTrack;
class SongTimeStructure;
} // namespace Scorebase

namespace Playfield {

class PitchToPixel;

// The melody as bars on a pitch scale: x is seconds times the melody scale, y the pitch, each bar as
// long as its note. Played notes take the colour of their rating.
class PLAYFIELD_EXPORT RenderMelody : public RenderObject, public NoteLocations
{
public:
    RenderMelody();
    ~RenderMelody() override;

    // The view integer chooses the look: 0 rounded bars, 1 bars with the note names. False, traced,
    // without a track, timing or mapping, or for a melody scale not above 0.
    [[nodiscard]] bool prepare(std::shared_ptr<Scorebase::SequenceTrack> track,
        std::shared_ptr<Scorebase::SongTimeStructure> timing, int view, float melodyScale,
        std::shared_ptr<PitchToPixel> mapping);
    QRectF area() const { return m_area; }
    void setNoteState(int noteIndex, int state, float quality);

    int noteCount() const override { return static_cast<int>(m_notes.size()); }
    QPointF noteCenter(int noteIndex) const override;

    void render(Context& context) override;
    const char* typeName() const override { return "RenderMelody"; }

protected:
    struct Bar
    {
        QRectF rect;
        int noteNumber = 0;
        int state = 0;
        float quality = 0.0f;
    };
    std::vector<Bar> m_notes;
    QRectF m_area;
    int m_view = 0;
    float m_barHeight = 24.0f;
};

// The cave: the passage the melody leaves open, dark rock above and below the notes.
class PLAYFIELD_EXPORT RenderMelodyCave : public RenderMelody
{
public:
    void render(Context& context) override;
    const char* typeName() const override { return "RenderMelodyCave"; }
};

} // namespace Playfield
