#pragma once

#include <Playfield/NoteLocations.h>
#include <Playfield/RenderObject.h>
#include <Playfield/playfield_export.h>

#include <Scorebase/SongTime.h>
#include <Scorebase/StaffSymbols.h>

#include <QColor>
#include <QFont>

#include <memory>
#include <vector>

namespace Scorebase {
class SequenceSpacing;
}

namespace Playfield {

class GameplayContainer;
class PitchToPixel;

// The scrolling staff: every symbol the spacing placed, drawn with the music font, the notes coloured
// by how well they were played. Scene units: x is the spacing's pixels, a staff space is the spacing's
// unit, staff 0's top line lies at y 0 and later staffs below it.
class PLAYFIELD_EXPORT RenderNotation : public RenderObject, public NoteLocations
{
public:
    struct PLAYFIELD_EXPORT Params
    {
        float unitPixels = 30.0f;
        float noteWidthUnit = 1.2f;
        float pixelsPerSixteenth = 20.0f;
        // 1 spaces the notes in proportion to time; above 1 by the logarithm of their length.
        float logarithmicBase = 2.5f;
        bool centerBarlines = true;
        // The size of grace notes and cue notes relative to normal ones.
        float secondNoteSize = 0.65f;
        float speedFactor = 1.0f;

        // Time in proportion: the shortest distance, in sixteenths, still leaves room for a note.
        static Params makeLinearGaming(float shortestSixteenths, float speedFactor, float unitPixels);
        static Params makeCompressedGaming(float speedFactor, float unitPixels);
        // Scales the horizontal sizes (note width and the distance per sixteenth).
        void zoom(float factor);
    };

    // Drawn glyphs, kept when recording is on (for tests and diagnostics), in device pixels.
    struct DrawnGlyph
    {
        char32_t codePoint = 0;
        QRectF deviceBox;
    };

    RenderNotation();
    ~RenderNotation() override;

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    // Takes the laid-out spacing (calculateLocations done). False, traced, when the music font is
    // missing or the spacing holds no track.
    [[nodiscard]] bool prepare(
        const Scorebase::SequenceSpacing& spacing, const Params& params, std::shared_ptr<GameplayContainer> container);
    void resetBlockYOffsets(float offset);

    // The mapping of pitches onto the given staff of the track, for the pitch view.
    std::shared_ptr<PitchToPixel> pitchToPixel(int trackIndex, int staff) const;
    QRectF area() const;
    float songTimeToX(Scorebase::SongTime time, bool endMargin) const;
    float centerLineY() const;
    float lineYDistance() const;

    // State 0 unplayed, 1 played; the quality (0 to 1) colours the note.
    void setNoteState(int noteIndex, int state, float quality);
    void addNoteCompletion(int noteIndex, float quality, float completion);
    int noteState(int noteIndex) const;
    QColor noteColor(int noteIndex) const;

    // Clef, key and time signature at the left edge of the view, on a plate over the music. The
    // caller has moved the origin down by 4 line distances and 6 % of the view's height.
    void renderStaffSymbols(Context& context, const Scorebase::StaffSymbols& symbols, bool withTime);

    int noteCount() const override;
    QPointF noteCenter(int noteIndex) const override;

    void render(Context& context) override;
    const char* typeName() const override { return "RenderNotation"; }

    void setRecordGlyphs(bool record) { m_recordGlyphs = record; }
    const std::vector<DrawnGlyph>& drawnGlyphs() const { return m_drawnGlyphs; }
    // Every code point the prepared layout draws.
    std::vector<char32_t> codePointsUsed() const;

    struct Symbol;
    struct Line;
    struct Note;

private:
    void buildSymbols(const Scorebase::SequenceSpacing& spacing);
    void drawSymbol(Context& context, const Symbol& symbol, const QColor& color);
    void glyph(std::vector<Symbol>& out, char32_t codePoint, QPointF origin, float scale, int noteIndex, int anchor);

    QColor m_color;
    Params m_params;
    std::shared_ptr<GameplayContainer> m_container;
    std::vector<Symbol> m_symbols;
    std::vector<Line> m_lines;
    std::vector<Note> m_notes;
    std::vector<Scorebase::StaffSymbols> m_firstSymbols;
    int m_staffCount = 1;
    float m_yOffset = 0.0f;
    float m_left = 0.0f;
    float m_right = 0.0f;
    float m_top = 0.0f;
    float m_bottom = 0.0f;
    std::shared_ptr<const Scorebase::SequenceSpacing> m_spacing;
    std::vector<std::pair<float, QFont>> m_fonts;
    bool m_recordGlyphs = false;
    std::vector<DrawnGlyph> m_drawnGlyphs;
};

} // namespace Playfield
