#include "MusicXMLInstrumentNames.h"

#include <Voicebook/Instruments.h>

#include <QStringView>

#include <initializer_list>

namespace Scorebase {

using Voicebook::InstrumentId;
using Voicebook::Instruments;

namespace {

bool containsAny(const QString& text, std::initializer_list<QStringView> words)
{
    for (const QStringView word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

InstrumentId guitarForName(const QString& lower)
{
    // An electric or bass guitar is neither of the two guitars the game knows.
    if (containsAny(lower, {u"electric", u"bass"}))
        return InstrumentId();
    if (containsAny(lower, {u"acoustic", u"steel", u"folk", u"western"}))
        return Instruments::acousticGuitarId();
    // Sheet music for "Guitar" alone is written for the classical guitar.
    return Instruments::classicalGuitarId();
}

} // namespace

InstrumentId knownInstrumentForName(const QString& name)
{
    const QString lower = name.toLower();
    // The cello first: the French "violoncelle" begins like the French "violon".
    if (containsAny(lower, {u"cello", u"violoncel"}))
        return Instruments::celloId();
    if (containsAny(lower, {u"viola", u"bratsche"}))
        return Instruments::violaId();
    if (containsAny(lower, {u"violin", u"fiddle", u"violon", u"geige"}))
        return Instruments::violinId();
    if (containsAny(lower, {u"flute", u"flauto", u"flöte", u"flûte"}))
        return Instruments::fluteId();
    if (containsAny(lower, {u"piano", u"keyboard", u"klavier"}))
        return Instruments::pianoId();
    if (containsAny(lower, {u"guitar", u"gitarre", u"guitare", u"chitarra"}))
        return guitarForName(lower);
    return InstrumentId();
}

} // namespace Scorebase
