#pragma once

#include <QFont>
#include <QRawFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace Playfield {

// The SMuFL music font the notation is drawn with, registered once with the font database. Glyphs are
// named by their code points; a staff space of s pixels takes the font at 4 s pixels.
class MusicFont
{
public:
    static MusicFont& instance();

    // Registers the font file; false, traced, when it cannot be read. Loading again is a no-op.
    [[nodiscard]] bool load(const QString& path);
    // Loads the font from the assets when nothing was loaded yet.
    [[nodiscard]] bool ensureLoaded();
    bool isLoaded() const { return !m_family.isEmpty(); }
    QString family() const { return m_family; }
    QString path() const { return m_path; }

    QFont font(float staffSpace) const;
    QRawFont rawFont(float staffSpace) const;
    bool supports(char32_t codePoint) const;
    // The glyph's ink box relative to its origin at the given staff space; empty when unknown.
    QRectF glyphBox(char32_t codePoint, float staffSpace) const;

    static QString text(char32_t codePoint);

private:
    MusicFont() = default;
    QString m_family;
    QString m_path;
    QRawFont m_raw;
};

} // namespace Playfield
