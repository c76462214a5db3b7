/*
 * Loads one music font for the process and derives sized fonts and glyph measurements from it. The
 * same bytes feed two forms: the family registered with the font database, used for text drawing,
 * and a raw font, used for coverage and ink boxes. Loading has to succeed before the fonts and
 * boxes are of use.
 */
#include "MusicFont.h"

#include <Playfield/GameDataPaths.h>

#include <Basalt/Trace.h>

#include <QFile>
#include <QFontDatabase>

namespace Playfield {

MusicFont& MusicFont::instance()
{
    static MusicFont s_font;
    return s_font;
}

bool MusicFont::load(const QString& path)
{
    // The first font stays: a later call with another path returns true without reading it.
    if (isLoaded())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Basalt::Trace::error("MusicFont::load # Cannot read the music font \"%s\"", path.toUtf8().constData());
        return false;
    }
    const QByteArray data = file.readAll();
    const int id = QFontDatabase::addApplicationFontFromData(data);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        Basalt::Trace::error("MusicFont::load # \"%s\" is not a font", path.toUtf8().constData());
        return false;
    }
    // The members are set only after the checks have passed, so a failed load leaves isLoaded()
    // false and can be tried again. The size of 100 is just a reference that glyphBox scales from.
    m_raw = QRawFont(data, 100.0);
    m_family = families.first();
    m_path = path;
    Basalt::Trace::info("MusicFont::load # %s from %s", m_family.toUtf8().constData(), path.toUtf8().constData());
    return true;
}

bool MusicFont::ensureLoaded()
{
    return isLoaded() || load(GameDataPaths::fontPath(QStringLiteral("bravura.otf")));
}

QFont MusicFont::font(float staffSpace) const
{
    QFont font(m_family);
    // QFont takes whole pixels above zero, so a staff space of 2.6 gives 10 here, while rawFont
    // keeps 10.4.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(4.0f * staffSpace))));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

QRawFont MusicFont::rawFont(float staffSpace) const
{
    QRawFont raw = m_raw;
    raw.setPixelSize(4.0 * staffSpace);
    return raw;
}

bool MusicFont::supports(char32_t codePoint) const
{
    return m_raw.isValid() && m_raw.supportsCharacter(static_cast<uint>(codePoint));
}

QRectF MusicFont::glyphBox(char32_t codePoint, float staffSpace) const
{
    if (!supports(codePoint))
        return {};
    const QString string = text(codePoint);
    const QList<quint32> glyphs = m_raw.glyphIndexesForString(string);
    if (glyphs.isEmpty())
        return {};
    const QRectF box = m_raw.boundingRect(glyphs.first());
    // At a staff space of 10 the scale is 40 / 100 = 0.4, so a box 50 wide at the reference size
    // becomes 20.
    const qreal scale = 4.0 * staffSpace / m_raw.pixelSize();
    return QRectF(box.x() * scale, box.y() * scale, box.width() * scale, box.height() * scale);
}

QString MusicFont::text(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace Playfield
