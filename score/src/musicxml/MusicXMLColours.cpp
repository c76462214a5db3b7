/*
 * Maps a note's colour text to one of four playing strings by closeness in RGB, using one small
 * table in both directions. stringToNoteColor finds the string number for a colour.
 * colorFromAttribute sends a colour or colour name through it, then looks the number up again to
 * get the table's exact colour.
 */
#include "MusicXMLColours.h"

#include <Basalt/Trace.h>

#include <QColor>

#include <cstdlib>

using Basalt::Trace;

namespace Scorebase {

namespace {

struct StringColour
{
    const char* colour;
    uint8_t string;
};

const StringColour* stringColors()
{
    static const StringColour table[] = {
        {"#00AAFF", 1},
        {"#FF9900", 2},
        {"#FF0000", 3},
        {"#FF00FF", 4},
    };
    return table;
}

// Must equal the number of rows in stringColors(), whose pointer carries no length.
constexpr int stringColourCount = 4;

} // namespace

uint8_t stringToNoteColor(const QString& colour)
{
    if (colour == QLatin1String("#000000"))
        return 0;
    // A text that names no colour gives an invalid colour, whose channels read as black.
    const QColor parsed = QColor::fromString(colour);
    uint8_t best = 0;
    // A row must stay below this sum of the three channel differences. #FF3300 is 51 from red and
    // 102 from orange, so it gives 3; black is at least 255 from each row, so unreadable text
    // gives 0.
    int bestDistance = 200;
    for (int i = 0; i < stringColourCount; ++i) {
        const QColor row = QColor::fromString(QLatin1String(stringColors()[i].colour));
        const int distance = std::abs(parsed.red() - row.red()) + std::abs(parsed.green() - row.green())
            + std::abs(parsed.blue() - row.blue());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = stringColors()[i].string;
        }
    }
    if (Trace::isDebugOutputEnabled())
        Trace::debug("stringToNoteColor # %s => stringColor %d", colour.toUtf8().constData(), best);
    return best;
}

NoteVisual::Color colorFromAttribute(const QString& colour)
{
    QString text = colour;
    if (text == QLatin1String("purple"))
        text = QStringLiteral("#FF00FF");
    else if (text == QLatin1String("red"))
        text = QStringLiteral("#FF0000");
    else if (text == QLatin1String("orange"))
        text = QStringLiteral("#FF9900");
    else if (text == QLatin1String("blue"))
        text = QStringLiteral("#00AAFF");
    const uint8_t string = stringToNoteColor(text);
    for (int i = 0; i < stringColourCount; ++i) {
        if (stringColors()[i].string == string)
            return QColor::fromString(QLatin1String(stringColors()[i].colour)).rgba();
    }
    return 0;
}

} // namespace Scorebase
