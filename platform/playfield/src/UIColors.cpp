/*
 * Holds the shared colour palette and converts pitch to a vertical position. Colours are read
 * through one instance, by member, by name or blended from a quality value. For pitch, the base
 * class turns a frequency into a note number and leaves the step from note to height to its
 * subclass.
 */
#include <Playfield/NoteLocations.h>
#include <Playfield/PitchToPixel.h>
#include <Playfield/PitchToPixelLinear.h>
#include <Playfield/UIColors.h>

#include <algorithm>
#include <cmath>

namespace Playfield {

namespace {

QColor blend(const QColor& a, const QColor& b, float t)
{
    auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

} // namespace

const UIColors& UIColors::instance()
{
    // Built on the first call, which C++ makes thread-safe, and then constant, so callers may keep
    // the reference.
    static const UIColors s_colors = [] {
        UIColors colors;
        colors.score = QColor(0x1d, 0x23, 0x33);
        colors.background = QColor(0xee, 0xee, 0xee);
        colors.text = QColor(0x1d, 0x23, 0x33);
        colors.accent = QColor(0x00, 0x81, 0xdc);
        colors.good = QColor(0x1e, 0xa8, 0x4a);
        colors.medium = QColor(0xf0, 0xa2, 0x02);
        colors.bad = QColor(0xd6, 0x2f, 0x2f);
        colors.panel = QColor(255, 255, 255, 225);
        return colors;
    }();
    return s_colors;
}

QColor UIColors::quality(float value) const
{
    if (!std::isfinite(value))
        return bad;
    // Runs from bad through medium at 0.5 to good. A value of 0.25 is halfway from bad to medium:
    // red 214 and 240 give 227, green 47 and 162 give 105.
    const float q = std::clamp(value, 0.0f, 1.0f);
    return q < 0.5f ? blend(bad, medium, q * 2.0f) : blend(medium, good, (q - 0.5f) * 2.0f);
}

QColor UIColors::byName(const QString& name, const QColor& fallback) const
{
    const std::pair<const char*, const QColor*> named[] = {{"score", &score}, {"background", &background},
        {"text", &text}, {"accent", &accent}, {"good", &good}, {"medium", &medium}, {"bad", &bad}, {"panel", &panel}};
    for (const auto& [key, colour] : named) {
        // The match is case-sensitive, and an unknown name yields the caller's fallback.
        if (name == QLatin1String(key))
            return *colour;
    }
    return fallback;
}

PitchToPixel::~PitchToPixel() = default;

float PitchToPixel::frequencyToNoteNumber(float frequency, float a4)
{
    // Written as negated comparisons so that NaN is caught as well. The 0 returned is an ordinary
    // note number to frequencyToY(), which still gives a height for it.
    if (!(frequency > 0.0f) || !(a4 > 0.0f))
        return 0.0f;
    // Twelve semitones per doubling: with a4 at 440, 440 gives 69 and 880 gives 81.
    return 69.0f + 12.0f * std::log2(frequency / a4);
}

float PitchToPixel::frequencyToY(float frequency, float a4) const
{
    return noteNumberToY(frequencyToNoteNumber(frequency, a4));
}

PitchToPixelLinear::PitchToPixelLinear(float pixelsPerSemitone, float referenceNote, float referenceY)
    : m_pixelsPerSemitone(pixelsPerSemitone)
    , m_referenceNote(referenceNote)
    , m_referenceY(referenceY)
{ }

float PitchToPixelLinear::noteNumberToY(float noteNumber) const
{
    // Higher notes get a smaller y. With 10 pixels per semitone and note 60 at y 300, note 62 lies
    // at 280.
    return m_referenceY - (noteNumber - m_referenceNote) * m_pixelsPerSemitone;
}

NoteLocations::~NoteLocations() = default;

} // namespace Playfield
