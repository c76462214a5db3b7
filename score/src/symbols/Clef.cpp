/*
 * Translates clefs to and from glyphs and text, and supplies the note number from which the staff
 * steps of a clef are counted. One table drives both glyph directions and the text output, while
 * parsing is written out separately because it accepts more spellings.
 */
#include <Scorebase/Clef.h>

#include <Voicebook/Instruments.h>

#include <iterator>

namespace Scorebase {

namespace {

struct ClefEntry
{
    Clef clef;
    const char* text;
    MusicalCharacter character;
};

// The first entry doubles as the fallback of entryOf, so ClefNone has to stay in front.
constexpr ClefEntry clefTable[] = {
    {ClefNone, "none", CharNone},
    {ClefTreble, "treble", CharGClef},
    {ClefOttavaBassa, "ottavabassa", CharGClefOttavaBassa},
    {ClefAlto, "alto", CharCClef},
    {ClefBass, "bass", CharFClef},
    {ClefPercussion, "percussion", CharDrumClef},
};

const ClefEntry& entryOf(Clef clef)
{
    for (const ClefEntry& entry : clefTable) {
        if (entry.clef == clef)
            return entry;
    }
    return clefTable[0];
}

} // namespace

MusicalCharacter fromSequenceClef(Clef clef)
{
    return entryOf(clef).character;
}

// Characters that are not in the table, such as noteheads, give ClefNone.
Clef toSequenceClef(MusicalCharacter c)
{
    for (const ClefEntry& entry : clefTable) {
        if (entry.character == c)
            return entry.clef;
    }
    return ClefNone;
}

QByteArray clefToStr(Clef clef)
{
    return QByteArray(entryOf(clef).text);
}

Clef stringToClef(const QByteArray& text)
{
    // Case is ignored and the letters g, c and f are accepted too, so "F" and "Bass" both give
    // ClefBass. Every text clefToStr writes is read back as the same clef.
    const QByteArray lower = text.toLower();
    if (lower == "g" || lower == "treble")
        return ClefTreble;
    if (lower == "c" || lower == "alto")
        return ClefAlto;
    if (lower == "f" || lower == "bass")
        return ClefBass;
    if (lower == "ottavabassa")
        return ClefOttavaBassa;
    if (lower == "percussion")
        return ClefPercussion;
    return ClefNone;
}

// KeySteps uses this as the reference key, the one that ends up at step 0.
int clefBottomKey(Clef clef)
{
    switch (clef) {
    case ClefAlto:
        return 53;
    case ClefBass:
        return 43;
    default:
        return 64;
    }
}

Clef instrumentClef(const Voicebook::InstrumentId& id)
{
    if (id == Voicebook::Instruments::celloId())
        return ClefBass;
    if (id == Voicebook::Instruments::violaId())
        return ClefAlto;
    return ClefTreble;
}

} // namespace Scorebase
