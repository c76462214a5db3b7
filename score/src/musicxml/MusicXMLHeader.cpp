/*
 * Collects what a score says about itself before its notes: a header for each part, and the title
 * and composer. parsePartList starts a fresh list and has parsePartHeader fill it, which weighs
 * MIDI program, instrument names and part name against each other to settle on an instrument and a
 * sound. For the instrument, a later source wins only if it says more than the earlier one; for
 * the sound, the first one found stays. parseIdentification and parseCredit both write the
 * composer, so their order matters.
 */
#include "MusicXMLInstrumentNames.h"
#include "MusicXMLNumbers.h"
#include "MusicXMLParser_p.h"

#include <Toneforge/GeneralMidi.h>
#include <Toneforge/SoundDefinitions.h>
#include <Voicebook/Instruments.h>

#include <Basalt/Trace.h>

using Basalt::Trace;
using Toneforge::GeneralMidi;
using Toneforge::InstrumentDefinitionId;
using Toneforge::SoundDefinitions;
using Voicebook::InstrumentId;
using Voicebook::Instruments;

namespace Scorebase {

namespace {

// How much an instrument id says: a known instrument beats a name the game does not know, which
// beats nothing. A better id is never replaced by a worse one.
int instrumentIdRank(const InstrumentId& id)
{
    if (id.isEmpty())
        return 0;
    return Instruments::isKnownInstrument(id) ? 2 : 1;
}

void offerInstrumentId(InstrumentId& current, const InstrumentId& candidate)
{
    // The comparison is strict, so between two equally good ids the first offered stays. Once a
    // known instrument is set, no later name replaces it.
    if (instrumentIdRank(candidate) > instrumentIdRank(current))
        current = candidate;
}

// The id a name gives: the known instrument it names, else the name itself in lower case (when it
// fits an id).
InstrumentId instrumentIdForName(const QString& name)
{
    const InstrumentId known = knownInstrumentForName(name);
    if (!known.isEmpty())
        return known;
    return InstrumentId(name.toLower().toUtf8());
}

// Without a positive program number, or with one not listed below, both results stay as they were,
// and the names read afterwards decide.
void readMidiProgram(const QDomElement& scorePart, InstrumentId& instrumentId, InstrumentDefinitionId& definition)
{
    const QString text = scorePart.firstChildElement(QStringLiteral("midi-instrument"))
                             .firstChildElement(QStringLiteral("midi-program"))
                             .text();
    int program = 0;
    if (!readInt(text, program) || program <= 0)
        return;
    // Only the programs General MIDI has an instrument or a definition for are asked about: any
    // other one is a valid score's choice, not an error.
    switch (program) {
    case GeneralMidi::AcousticGrandPiano:
        definition = GeneralMidi::programToSynthInstumentDefinitionId(GeneralMidi::AcousticGrandPiano);
        instrumentId = Instruments::pianoId();
        break;
    case GeneralMidi::Violin:
    case GeneralMidi::Viola:
        definition = GeneralMidi::programToSynthInstumentDefinitionId(GeneralMidi::Program(program));
        instrumentId = GeneralMidi::programToInstumentId(GeneralMidi::Program(program));
        break;
    // Sets no definition, so parsePartHeader takes the sound from an instrument name or, at the
    // end, from the instrument id.
    case GeneralMidi::Cello:
        instrumentId = GeneralMidi::programToInstumentId(GeneralMidi::Cello);
        break;
    default:
        Trace::debug(
            "MusicXMLParser::D::parsePartHeader # MIDI program %d plays none of the game's instruments", program);
        break;
    }
}

} // namespace

// Discards the headers of an earlier call. Returns false when the list holds no score-part.
bool MusicXMLParser::D::parsePartList(const QDomElement& partList)
{
    partHeaders.clear();
    for (QDomElement child = partList.firstChildElement(QStringLiteral("score-part")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("score-part")))
        parsePartHeader(child);
    return !partHeaders.empty();
}

bool MusicXMLParser::D::parsePartHeader(const QDomElement& scorePart)
{
    if (scorePart.isNull())
        return false;
    PartHeader header;
    header.id = scorePart.attribute(QStringLiteral("id"));
    header.node = scorePart;
    header.name = childText(scorePart, QStringLiteral("part-name"));
    header.abbreviation = childText(scorePart, QStringLiteral("part-abbreviation"));
    // Runs before the names are read, so its results take precedence over equally good ones from
    // there.
    readMidiProgram(scorePart, header.instrumentId, header.synthInstrumentId);

    for (QDomElement instrument = scorePart.firstChildElement(QStringLiteral("score-instrument")); !instrument.isNull();
         instrument = instrument.nextSiblingElement(QStringLiteral("score-instrument"))) {
        QString name = childText(instrument, QStringLiteral("instrument-name"));
        const QString key = instrument.attribute(QStringLiteral("id"));
        if (name.isEmpty())
            continue;
        const QString lower = name.toLower();
        // Brings names such as "Keyboard 2" or "Piano (left hand)" down to the one generic name
        // used for both lookups below.
        if (lower.startsWith(QLatin1String("piano")) || lower.startsWith(QLatin1String("keyboard")))
            name = QStringLiteral("piano");
        const InstrumentDefinitionId definition = SoundDefinitions::definitionForGenericName(name.toUtf8());
        // The part keeps the first definition found, while the map below records one for each
        // instrument that has an id and a definition.
        if (header.synthInstrumentId.isEmpty() && !definition.isEmpty())
            header.synthInstrumentId = definition;
        // The rank is compared only to trace a change; offerInstrumentId decides on its own.
        const int rankBefore = instrumentIdRank(header.instrumentId);
        offerInstrumentId(header.instrumentId, instrumentIdForName(name));
        if (instrumentIdRank(header.instrumentId) != rankBefore)
            Trace::debug("MusicXMLParser::D::parsePartHeader # part: %d instrumentId: %s", int(parts.size()),
                header.instrumentId.c_str());
        if (!definition.isEmpty() && !key.isEmpty())
            instrumentDefinitions.insert(key, definition);
    }

    // A part without a named instrument is still a violin when it is called "Violin I".
    offerInstrumentId(header.instrumentId, knownInstrumentForName(header.name));
    // Comes last because it needs the final instrument id, which the part name may have settled
    // just above.
    if (header.synthInstrumentId.isEmpty())
        header.synthInstrumentId = SoundDefinitions::definitionIdForInstrument(header.instrumentId);

    // Only the exact value "no" turns the lines off. Without the element or the attribute, the
    // header keeps its default.
    const QDomElement supportLines = scorePart.firstChildElement(QStringLiteral("support-lines"));
    if (!supportLines.isNull() && supportLines.attribute(QStringLiteral("enabled")) == QLatin1String("no"))
        header.enableSupportLines = false;

    partHeaders.push_back(header);
    return true;
}

// Overwrites a composer that is already set, and with several composer entries the last one stays.
// parseCredit, in contrast, only fills an empty composer.
bool MusicXMLParser::D::parseIdentification(const QDomElement& identification)
{
    for (QDomElement creator = identification.firstChildElement(QStringLiteral("creator")); !creator.isNull();
         creator = creator.nextSiblingElement(QStringLiteral("creator"))) {
        if (creator.attribute(QStringLiteral("type")) == QLatin1String("composer"))
            composer = creator.text();
    }
    return true;
}

bool MusicXMLParser::D::parseCredit(const QDomElement& credit)
{
    // A credit without a page attribute is skipped too, as its empty value is not "1".
    if (credit.attribute(QStringLiteral("page")) != QLatin1String("1"))
        return true;
    for (QDomElement words = credit.firstChildElement(QStringLiteral("credit-words")); !words.isNull();
         words = words.nextSiblingElement(QStringLiteral("credit-words"))) {
        float fontSize = 0.0f;
        const QString text = words.text();
        // The size is what tells title from composer, so words without a readable one are passed
        // over.
        if (!readNumber(words.attribute(QStringLiteral("font-size")), fontSize) || text.isEmpty())
            continue;
        // Large words on the first page are the title, small ones the composer.
        if (fontSize >= 20.0f) {
            // The first large text wins. With sizes 24, 22 and 12, the first is the title, the
            // second is dropped rather than taken as composer, and the third fills the composer if
            // that is still empty.
            if (title.isEmpty())
                title = text;
        } else if (composer.isEmpty()) {
            composer = text;
        }
    }
    return true;
}

} // namespace Scorebase
