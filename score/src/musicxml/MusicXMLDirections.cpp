/*
 * Turns one direction element of a score into events on the track, tempo sections in the timing
 * and state kept in the Context. parseDirection works out time, staff and offset once, then goes
 * over the direction types twice: dynamics and metronome first, then words, wedges and other
 * directions if no metronome tempo was accepted, with the sound tempo last. A hairpin spans
 * several directions, so parseWedge keeps one open record per staff and completeCurrentWedge turns
 * that record into an event. Playing techniques, the latest words and the current volume also stay
 * in the Context after the call.
 */
#include "MusicXMLColours.h"
#include "MusicXMLNumbers.h"
#include "MusicXMLParser_p.h"

#include <Scorebase/BeatUnit.h>
#include <Scorebase/HorizontalVisualSequenceEvent.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/TempoSequenceEvent.h>
#include <Scorebase/VolumeSequenceEvent.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>

using Basalt::Trace;
using Toneforge::Volume;

namespace Scorebase {

namespace {

// The reading of one words element.
struct DisplayWords
{
    QString text;
    NoteVisual::Color colour = 0;
    float fontSize = 10.0f;
    WordsSequenceEvent::Justify justify = WordsSequenceEvent::JustifyMiddle;
    NoteVisual::InfoPlacement placement = NoteVisual::PlacementNone;

    // Missing attributes are no error: the size falls back to 10, and the placement stays None
    // without a readable default-y. Only a text that is empty after the conversion gives false,
    // and the other fields are filled even then.
    bool parse(const QDomElement& words)
    {
        text = MusicXMLParser::encodeSpecialStringsToUtf(words.text());
        if (!readNumber(words.attribute(QStringLiteral("font-size")), fontSize))
            fontSize = 10.0f;
        // A single character is centred, whatever its justify attribute says.
        justify = text.size() > 1 ? WordsSequenceEvent::toJustify(
                      words.attribute(QStringLiteral("justify")), WordsSequenceEvent::JustifyMiddle)
                                  : WordsSequenceEvent::JustifyMiddle;
        const QString colourText = words.attribute(QStringLiteral("color"));
        if (!colourText.isEmpty()) {
            colour = colorFromAttribute(colourText);
            Trace::info("MusicXMLParser::D::DisplayWords::parse # Got color #%x", colour);
        }
        // A default-y of exactly 0 counts as above.
        float defaultY = 0.0f;
        if (readNumber(words.attribute(QStringLiteral("default-y")), defaultY))
            placement = defaultY < 0.0f ? NoteVisual::PlacementBelow : NoteVisual::PlacementAbove;
        return !text.isEmpty();
    }
};

// The levels the model has; louder and softer marks are read as the loudest and softest level, the
// sudden accents as sf. Marks that change the level within one note (fp, sfp) are skipped.
bool toVolume(const QString& mark, Volume& volume)
{
    static const struct
    {
        const char* mark;
        Volume volume;
    } marks[] = {
        {"ppp", Toneforge::VolumePpp},
        {"pp", Toneforge::VolumePp},
        {"p", Toneforge::VolumeP},
        {"mp", Toneforge::VolumeMp},
        {"mf", Toneforge::VolumeMf},
        {"f", Toneforge::VolumeF},
        {"ff", Toneforge::VolumeFf},
        {"fff", Toneforge::VolumeFff},
        {"pppp", Toneforge::VolumePpp},
        {"ppppp", Toneforge::VolumePpp},
        {"pppppp", Toneforge::VolumePpp},
        {"ffff", Toneforge::VolumeFff},
        {"fffff", Toneforge::VolumeFff},
        {"ffffff", Toneforge::VolumeFff},
        {"sf", Toneforge::VolumeSf},
        {"sfz", Toneforge::VolumeSf},
        {"sffz", Toneforge::VolumeSf},
        {"fz", Toneforge::VolumeSf},
        {"rf", Toneforge::VolumeSf},
        {"rfz", Toneforge::VolumeSf},
    };
    // The mark has to match an entry in full and in case. Without a match, volume is left
    // untouched.
    for (const auto& entry : marks) {
        if (mark == QLatin1String(entry.mark)) {
            volume = entry.volume;
            return true;
        }
    }
    return false;
}

struct MetronomeUnit
{
    BeatUnit unit = BeatUnitNone;
    // What one beat of the written unit is worth in beats of `unit`.
    double factor = 1.0;
};

// Gives the length of a note type in quarters, or 0.0 for a type outside the table, which
// getBeatUnitFromMetronome treats as no unit at all.
double quartersOfNoteType(const QString& type)
{
    static const struct
    {
        const char* type;
        double quarters;
    } types[] = {
        {"long", 16.0},
        {"breve", 8.0},
        {"whole", 4.0},
        {"half", 2.0},
        {"quarter", 1.0},
        {"eighth", 0.5},
        {"eight", 0.5},
        {"16th", 0.25},
        {"32nd", 0.125},
        {"64th", 0.0625},
    };
    for (const auto& entry : types) {
        if (type == QLatin1String(entry.type))
            return entry.quarters;
    }
    return 0.0;
}

// The beat unit of a metronome mark. A unit the model has no name for (a whole note, a 16th, a
// double dot) is counted in quarters, so that the tempo stays what the score says.
MetronomeUnit getBeatUnitFromMetronome(const QDomElement& metronome)
{
    const QDomElement beatUnit = metronome.firstChildElement(QStringLiteral("beat-unit"));
    const QString type = beatUnit.text();
    int dots = 0;
    // Only dots directly behind the first beat-unit count. In a mark such as quarter = dotted
    // eighth, the loop stops at the second beat-unit, so its dot does not lengthen the quarter.
    for (QDomElement next = beatUnit.nextSiblingElement();
         !next.isNull() && next.tagName() == QLatin1String("beat-unit-dot"); next = next.nextSiblingElement())
        ++dots;
    MetronomeUnit result;
    const double quarters = quartersOfNoteType(type);
    // Comparing doubles for equality works here because the values come unchanged from the table.
    if (dots <= 1 && (quarters == 2.0 || quarters == 1.0 || quarters == 0.5)) {
        const BeatUnit plain = quarters == 2.0 ? BeatUnitHalf : quarters == 1.0 ? BeatUnitQuarter : BeatUnitEighth;
        // Relies on each dotted unit having the enum value right after its plain one; dots is 0 or
        // 1 here.
        result.unit = BeatUnit(plain + dots);
    } else if (quarters > 0.0 && dots <= 4) {
        result.unit = BeatUnitQuarter;
        // Each dot adds half of what the one before it added, so the bracket is 1, 1.5, 1.75 and
        // so on. A dotted whole note gives 4 * 1.5 = 6 quarters. With an unknown type or more than
        // four dots this branch is not reached, the unit stays None and parseMetronome rejects the
        // mark.
        result.factor = quarters * (2.0 - std::pow(0.5, dots));
        Trace::warning("MusicXMLParser::D::getBeatUnitFromMetronome # Counting %s with %d dots in quarters",
            type.toUtf8().constData(), dots);
    }
    Trace::debug(
        "MusicXMLParser::D::getBeatUnitFromMetronome # Unit: %d from %s", int(result.unit), type.toUtf8().constData());
    return result;
}

} // namespace

bool MusicXMLParser::D::parseDirection(Context& context, const QDomElement& direction)
{
    const SongTime time = context.currentTime();
    if (Trace::isDebugOutputEnabled())
        Trace::debug("MusicXMLParser::D::parseDirection %s", time.toString().c_str());
    // This is the one case that returns false. A direction whose content cannot be used is skipped
    // with a trace and still returns true.
    if (!ensureMeasures(context)) {
        Trace::error("MusicXMLParser::D::parseDirection # No measures!");
        return false;
    }
    int staffNumber = 1;
    readInt(childText(direction, QStringLiteral("staff")), staffNumber);
    if (staffNumber > MusicXMLLimits::maxStaves) {
        Trace::warning("MusicXMLParser::D::parseDirection # Invalid staff %d, taking the first", staffNumber);
        staffNumber = 1;
    }
    // The score counts staves from 1, the events and wedge records from 0: staff 2 becomes index
    // 1. Zero and negative numbers end up on the first staff.
    const int staff = std::max(0, staffNumber - 1);
    double offset = 0.0;
    readNumber(childText(direction, QStringLiteral("offset")), offset);

    // A direction may hold several direction types (words, then a metronome mark, then a dynamic):
    // each is read. With a metronome mark, the words, wedges and sound of the direction are not.
    const QString typeTag = QStringLiteral("direction-type");
    // Becomes true only when parseMetronome accepted a tempo. After a rejected mark, a later one
    // in the same direction is still tried, and the second pass and the sound tempo still get
    // their turn.
    bool metronomeRead = false;
    for (QDomElement directionType = direction.firstChildElement(typeTag); !directionType.isNull();
         directionType = directionType.nextSiblingElement(typeTag)) {
        const QDomElement dynamics = directionType.firstChildElement(QStringLiteral("dynamics"));
        if (!dynamics.isNull())
            parseDynamics(context, dynamics, time, staff);
        const QDomElement metronome = directionType.firstChildElement(QStringLiteral("metronome"));
        if (!metronome.isNull() && !metronomeRead)
            metronomeRead = parseMetronome(context, metronome, time);
    }
    if (metronomeRead)
        return true;
    // This has to be a pass of its own. Words may stand before the metronome mark, and in a single
    // pass they would already have been added by the time the mark is found.
    for (QDomElement directionType = direction.firstChildElement(typeTag); !directionType.isNull();
         directionType = directionType.nextSiblingElement(typeTag)) {
        parseWords(context, directionType, time, staff);
        const QDomElement wedge = directionType.firstChildElement(QStringLiteral("wedge"));
        if (!wedge.isNull())
            parseWedge(context, wedge, time, staff, offset);
        const QDomElement otherDirection = directionType.firstChildElement(QStringLiteral("other-direction"));
        if (!otherDirection.isNull())
            parseOtherDirection(context, otherDirection);
    }
    // Comes after the words, so that the test for a constant tempo in parseWords runs before this
    // direction's own sound tempo is added.
    const QDomElement sound = direction.firstChildElement(QStringLiteral("sound"));
    if (!sound.isNull())
        parseSound(context, sound, time);
    return true;
}

// Reads the first mark of the element and ignores further ones. A mark that toVolume does not know
// adds no event and leaves the Context's volume and velocity at the previous level.
void MusicXMLParser::D::parseDynamics(Context& context, const QDomElement& dynamics, const SongTime& time, int staff)
{
    const QDomElement mark = dynamics.firstChildElement();
    if (mark.isNull())
        return;
    Volume volume = Toneforge::VolumeMf;
    if (!toVolume(mark.tagName(), volume)) {
        Trace::warning(
            "MusicXMLParser::D::parseDirection # Skipping dynamics (%s)", mark.tagName().toUtf8().constData());
        return;
    }
    auto event = std::make_shared<VolumeSequenceEvent>(volume, staff, VolumeSequenceEvent::Align(2));
    event->setBeginTime(time);
    context.track->addSequenceEvent(event);
    // Event and Context are changed together, so the level kept for what is parsed next agrees
    // with the mark just added.
    context.velocity = Toneforge::volumeToVelocity(volume);
    context.volume = volume;
}

// Returns true only if a tempo was added; parseDirection then drops the words, wedges and sound of
// the direction.
bool MusicXMLParser::D::parseMetronome(Context& context, const QDomElement& metronome, const SongTime& time)
{
    float perMinute = 0.0f;
    readNumber(childText(metronome, QStringLiteral("per-minute")), perMinute);
    const MetronomeUnit unit = getBeatUnitFromMetronome(metronome);
    if (Trace::isDebugOutputEnabled())
        Trace::debug("MusicXMLParser::D::parseDirection # at %s metronome, perMinute = %f, beatUnit = %d",
            time.toString().c_str(), double(perMinute), int(unit.unit));
    // The factor is 1 when the model has the unit, so half = 60 stays 60 in halves. For whole = 60
    // the unit is a quarter and the factor 4, which gives 240 quarters per minute.
    const double value = double(perMinute) * unit.factor;
    // Written as a negated comparison so that NaN, which fails every comparison, is rejected as
    // well.
    if (!(value > 0.0) || !std::isfinite(value) || value > 1.0e6 || unit.unit == BeatUnitNone) {
        // A tempo the map cannot use (none, zero, negative, a metric modulation) leaves it alone.
        Trace::warning(
            "MusicXMLParser::D::parseDirection # Ignoring metronome: perMinute: %.2f, beatUnit: %d, from: %s",
            double(perMinute), int(unit.unit), metronome.text().toUtf8().constData());
        return false;
    }
    SongTimeStructure::SectionTempo section(time, float(value));
    // Must be set before the section is handed on, because both the tempo map and the event are
    // given this same section.
    section.beatUnit = unit.unit;
    if (!section.isGood())
        Trace::error("MusicXMLParser::D::parseDirection # Invalid sectionTempo");
    context.timing->addTempo(section);
    addEvent(context, std::make_shared<TempoSequenceEvent>(section), false);
    return true;
}

// Each words element takes one of three ways: a playing technique kept in the Context, a
// fingering, or a text event that may also change the tempo. The tests run in that order, and the
// first that fits ends the handling of the element.
void MusicXMLParser::D::parseWords(Context& context, const QDomElement& directionType, const SongTime& time, int staff)
{
    float x = -1.0f;
    float y = -1000.0f;
    for (QDomElement words = directionType.firstChildElement(QStringLiteral("words")); !words.isNull();
         words = words.nextSiblingElement(QStringLiteral("words"))) {
        readNumber(words.attribute(QStringLiteral("default-x")), x);
        readNumber(words.attribute(QStringLiteral("default-y")), y);
        const QString text = words.text();
        const QString lower = text.toLower();
        // The whole text must match, in upper or lower case. The technique is only stored in
        // pendingTechnique here, replacing one already waiting there, and no text event is made. A
        // missing or negative default-x becomes 0.
        if (lower == QLatin1String("pizz") || lower == QLatin1String("arco")) {
            float techniqueX = 0.0f;
            if (!readNumber(words.attribute(QStringLiteral("default-x")), techniqueX) || techniqueX < 0.0f)
                techniqueX = 0.0f;
            float techniqueY = 0.0f;
            readNumber(words.attribute(QStringLiteral("default-y")), techniqueY);
            context.pendingTechnique.technique
                = lower == QLatin1String("pizz") ? Voicebook::Technique::pizz : Voicebook::Technique::arco;
            context.pendingTechnique.x = techniqueX;
            context.pendingTechnique.y = techniqueY;
            continue;
        }
        int finger = 0;
        // A number outside the finger range is not dropped: it goes on below and is handled as
        // ordinary text.
        if (readInt(lower, finger) && finger >= 0 && finger <= MusicXMLLimits::maxFinger) {
            float defaultY = 0.0f;
            // Unlike in DisplayWords::parse, a default-y of exactly 0 counts as below.
            const NoteVisual::InfoPlacement placement
                = !readNumber(words.attribute(QStringLiteral("default-y")), defaultY) ? NoteVisual::PlacementNone
                : defaultY > 0.0f                                                     ? NoteVisual::PlacementAbove
                                                                                      : NoteVisual::PlacementBelow;
            context.addFingering(
                finger, x, y, staff, colorFromAttribute(words.attribute(QStringLiteral("color"))), placement, words);
            continue;
        }

        DisplayWords display;
        if (!display.parse(words)) {
            Trace::debug("MusicXMLParser::D::parseDirection # Invalid words (%s)", text.toUtf8().constData());
            continue;
        }
        // The size is the only sign of a title. Words without a readable size count as 10, so they
        // are kept as long as titleFontSize is above 10.
        if (display.fontSize >= context.params.titleFontSize) {
            Trace::debug("MusicXMLParser::D::parseDirection # Skipping words %s - seems to be title or something",
                display.text.toUtf8().constData());
            continue;
        }
        auto event = std::make_shared<WordsSequenceEvent>(time, display.text, display.justify, display.placement, 0);
        event->setStaff(staff);
        // Words identical to the previous ones are neither added again nor allowed to change the
        // tempo a second time.
        if (!event->isIdentical(context.pendingWords)) {
            addEvent(context, event, false);
            const QString tempoWords = display.text.toLower();
            // A gradual change starts only from a constant tempo, and a return to tempo is taken
            // only while the last section is not constant. A second "rit." during a ritardando
            // therefore adds no section, nor does "a tempo" in a steady passage.
            if (context.timing->lastSectionTempoIsConstant()) {
                if (tempoWords == QLatin1String("accel."))
                    context.timing->addTempo(
                        SongTimeStructure::SectionTempo(time, SongTimeStructure::TempoAccelerando, false));
                else if (tempoWords == QLatin1String("rit."))
                    context.timing->addTempo(
                        SongTimeStructure::SectionTempo(time, SongTimeStructure::TempoRitardando, false));
            } else if (tempoWords == QLatin1String("a tempo") || tempoWords == QLatin1String("tempo primo")) {
                context.timing->addTempo(SongTimeStructure::SectionTempo(time, SongTimeStructure::TempoConstant, true));
            }
        }
        // Also done for words that were just found identical, so pendingWords holds the nodes of
        // the newest element. The nodes are set after the comparison and so play no part in it.
        event->domNodes() = EventDOMNodes(words);
        context.pendingWords = *event;
    }
}

// Opens or stops the hairpin of one staff. The event itself is only made once the length is known:
// when another hairpin starts on the staff, or at a stop that has an offset.
void MusicXMLParser::D::parseWedge(
    Context& context, const QDomElement& wedge, const SongTime& time, int staff, double offset)
{
    // A reference into the wedges container. Calling wedge() for a higher staff may resize it and
    // leave the reference dangling; completeCurrentWedge below uses the same staff, so nothing is
    // resized.
    WedgeRecord& record = context.wedge(staff);
    const QString type = wedge.attribute(QStringLiteral("type"));
    if (type == QLatin1String("crescendo") || type == QLatin1String("diminuendo")) {
        // A hairpin that starts where the previous one stops must not swallow it.
        if (record.active) {
            // The open hairpin ends where the new one begins: from sixteenth 16 to sixteenth 32 it
            // lasts 16. If the time has moved back before the begin, the length is cut to 0.
            const float length = float(
                context.timing->songTimeToSixteenths(time) - context.timing->songTimeToSixteenths(record.begin));
            completeCurrentWedge(context, staff, std::max(0.0f, length));
        }
        // Has to follow completeCurrentWedge, which clears the record and would wipe out the new
        // hairpin.
        record = WedgeRecord{time, type == QLatin1String("crescendo"), true, false};
    } else if (type == QLatin1String("stop")) {
        record.stopped = true;
        // Without an offset the stop only sets the flag: the record stays active and keeps its
        // begin, and no event is made here.
        if (offset != 0.0 && record.active) {
            // The stop lies offset divisions after the direction.
            const double length = context.timing->songTimeToSixteenths(time)
                - context.timing->songTimeToSixteenths(record.begin) + offset * 4.0 / context.divisions;
            // Converts divisions to sixteenths with four to a quarter: at 480 divisions, an offset
            // of 240 adds 2. The offset may be negative or huge, so the sum is clamped before it
            // is narrowed to float.
            completeCurrentWedge(context, staff, float(std::clamp(length, 0.0, 4.0 * MusicXMLLimits::maxQuarters)));
        }
    } else {
        // The staff's record is left as it was, so an open hairpin stays open.
        Trace::error("MusicXMLParser::D::parseDirection # Invalid wedge type %s", type.toUtf8().constData());
        return;
    }
    if (!Trace::isDebugOutputEnabled())
        return;
    if (record.stopped || !record.active)
        Trace::debug("Wedge stop staff: %d, current: %s", staff, time.toString().c_str());
    else
        Trace::debug("MusicXMLParser::D::parseDirection # Wedge start staff: %d, begin: %s", staff,
            record.begin.toString().c_str());
}

void MusicXMLParser::D::parseOtherDirection(Context& context, const QDomElement& otherDirection)
{
    const QString lower = otherDirection.text().toLower();
    // Matches anywhere in the text, but the leading blank means that something must stand before
    // the word. "ricochet", in contrast, has to be the whole text.
    if (lower.contains(QLatin1String(" au-dessus"))) {
        context.pendingTechnical = CharDownBow;
    } else if (lower == QLatin1String("ricochet")) {
        float x = 0.0f;
        if (!readNumber(otherDirection.attribute(QStringLiteral("default-x")), x) || x < 0.0f)
            x = 0.0f;
        float y = 0.0f;
        readNumber(otherDirection.attribute(QStringLiteral("default-y")), y);
        context.pendingTechnique.technique = Voicebook::Technique::ricochet;
        context.pendingTechnique.x = x;
        context.pendingTechnique.y = y;
    }
}

// Changes the tempo map only. No TempoSequenceEvent is added, unlike for a metronome mark.
void MusicXMLParser::D::parseSound(Context& context, const QDomElement& sound, const SongTime& time)
{
    const QString text = sound.attribute(QStringLiteral("tempo"));
    if (text.isEmpty())
        return;
    float tempo = 0.0f;
    const bool ok = readNumber(text, tempo);
    Trace::debug("MusicXMLParser::D::parseDirection # Got tempo %.2fbpm %s", double(tempo), ok ? "ok" : "failed");
    if (!ok)
        return;
    if (!(tempo > 0.0f)) {
        Trace::warning("MusicXMLParser::D::parseDirection # Ignoring tempo %.2f", double(tempo));
        return;
    }
    context.timing->addTempo(SongTimeStructure::SectionTempo(time, tempo));
}

// Makes the event from the staff's record without checking that the record is active, so the
// caller has to. The length counts from the begin of the record, not from the current time.
void MusicXMLParser::D::completeCurrentWedge(Context& context, int staff, float durationSixteenths)
{
    WedgeRecord& record = context.wedge(staff);
    auto wedge = std::make_shared<HorizontalVisualSequenceEvent>(
        record.crescendo ? CharCrescendoHairpin : CharDiminuendoHairpin, staff,
        HorizontalVisualSequenceEvent::Align(2));
    wedge->setBeginTime(record.begin);
    wedge->setDurationSixteenths(durationSixteenths);
    if (Trace::isDebugOutputEnabled()) {
        const SongTime end = context.timing->timeAfterDuration(record.begin, durationSixteenths);
        Trace::debug("MusicXMLParser::D::completeCurrentWedge # Wedge staff: %d start: %s, end: %s", staff,
            record.begin.toString().c_str(), end.toString().c_str());
    }
    context.track->addSequenceEvent(wedge);
    // Clears the record, so the same hairpin is not completed twice.
    record = WedgeRecord();
}

// Records are created on demand, up to the staff asked for. A staff outside the range shares the
// record of the nearest valid one instead of indexing past the end.
MusicXMLParser::D::WedgeRecord& MusicXMLParser::D::Context::wedge(int staff)
{
    const size_t index = size_t(std::clamp(staff, 0, MusicXMLLimits::maxStaves - 1));
    if (wedges.size() <= index)
        wedges.resize(index + 1);
    return wedges[index];
}

} // namespace Scorebase
