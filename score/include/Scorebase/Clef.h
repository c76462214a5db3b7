#pragma once

#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/scorebase_export.h>
#include <Voicebook/InstrumentId.h>

#include <QByteArray>

#include <cstdint>

namespace Scorebase {

// The clefs a staff can have.
enum Clef : uint16_t {
    ClefNone = 0,
    ClefTreble = 1,
    ClefOttavaBassa = 2,
    ClefAlto = 3,
    ClefBass = 4,
    ClefPercussion = 5,
};

// The clef's symbol and back; what is not a clef gives CharNone or ClefNone.
SCOREBASE_EXPORT MusicalCharacter fromSequenceClef(Clef clef);
SCOREBASE_EXPORT Clef toSequenceClef(MusicalCharacter c);

// "treble", "alto", ...; "none" for what is not a clef.
SCOREBASE_EXPORT QByteArray clefToStr(Clef clef);
// Case-insensitive: "g" or "treble", "c" or "alto", "f" or "bass", "ottavabassa", "percussion".
SCOREBASE_EXPORT Clef stringToClef(const QByteArray& text);

// The note number on the bottom line of a five-line staff: the treble clef's for every clef but
// the alto and bass clefs.
SCOREBASE_EXPORT int clefBottomKey(Clef clef);

// The clef an instrument's part is written in: bass for the cello, alto for the viola, else treble.
SCOREBASE_EXPORT Clef instrumentClef(const Voicebook::InstrumentId& id);

} // namespace Scorebase
