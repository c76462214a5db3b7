/*
 * Turns a note element into a rest or note event on the current track and moves the reading
 * position on. parseNote gathers length, shape, staff and notations in a NoteVisual and an
 * Expression, then builds a rest itself or hands both to readPitchedNote, which finds the key,
 * joins chords, reads beams and adds the event. What one note passes to the next lives in the
 * Context: the chord's first note, pending marks, the tuplet number, wedges. Notes therefore have
 * to be parsed in document order. The helpers at the top map texts and lengths to shapes and
 * flags.
 */
#include "MusicXMLColours.h"
#include "MusicXMLNumbers.h"
#include "MusicXMLParser_p.h"

#include <Scorebase/RestSequenceEvent.h>

#include <Basalt/Trace.h>

#include <cmath>

using Basalt::Trace;
using Toneforge::Expression;

namespace Scorebase {

namespace {

// Gives ShapeNone for an absent or unlisted type, such as "breve". parseNote builds on that: a
// rest left without a shape gets one from its length.
int noteTypeShape(const QString& type)
{
    static const struct
    {
        const char* text;
        int shape;
    } noteTypeShapes[] = {
        {"64th", NoteVisual::Shape64th},
        {"32nd", NoteVisual::Shape32nd},
        {"16th", NoteVisual::Shape16th},
        {"eighth", NoteVisual::ShapeEighth},
        {"quarter", NoteVisual::ShapeQuarter},
        {"half", NoteVisual::ShapeHalf},
        {"whole", NoteVisual::ShapeWhole},
    };
    for (const auto& entry : noteTypeShapes) {
        if (type == QLatin1String(entry.text))
            return entry.shape;
    }
    return NoteVisual::ShapeNone;
}

// Other texts, such as "double-sharp", give AccidentalNone. The key does not suffer, since
// readPitchedNote takes it from the alter value and not from this sign.
NoteVisual::Accidental toAccidental(const QString& text)
{
    if (text == QLatin1String("sharp"))
        return NoteVisual::AccidentalSharp;
    if (text == QLatin1String("flat"))
        return NoteVisual::AccidentalFlat;
    if (text == QLatin1String("natural"))
        return NoteVisual::AccidentalNatural;
    return NoteVisual::AccidentalNone;
}

// The hooks have no flags of their own in NoteVisual; applyBeams stores them as pairs of the
// begin, continue and end flags.
enum BeamType { BeamNone = 0, BeamBegin = 1, BeamContinue = 2, BeamEnd = 3, BeamForwardHook = 4, BeamBackwardHook = 5 };

// The text has to match exactly. With BeamNone, applyBeams sets no flag and leaves a warning.
BeamType toBeamType(const QString& text)
{
    if (text == QLatin1String("begin"))
        return BeamBegin;
    if (text == QLatin1String("continue"))
        return BeamContinue;
    if (text == QLatin1String("end"))
        return BeamEnd;
    if (text == QLatin1String("forward hook"))
        return BeamForwardHook;
    if (text == QLatin1String("backward hook"))
        return BeamBackwardHook;
    return BeamNone;
}

// A rest without a type is drawn as the longest rest that fits its length.
int restShapeForLength(float sixteenths)
{
    // The limits lie a little under 16, 8, 4, 2, 1 and 0.5 sixteenths, so a length that rounding
    // left slightly short still matches. The order must stay falling, because the first limit
    // reached wins: 6 sixteenths miss 15.9 and 7.9, reach 3.9 and give a quarter rest.
    static const struct
    {
        float atLeast;
        int shape;
    } lengths[] = {
        {15.9f, NoteVisual::ShapeWhole},
        {7.9f, NoteVisual::ShapeHalf},
        {3.9f, NoteVisual::ShapeQuarter},
        {1.9f, NoteVisual::ShapeEighth},
        {0.9f, NoteVisual::Shape16th},
        {0.45f, NoteVisual::Shape32nd},
    };
    for (const auto& length : lengths) {
        if (sixteenths >= length.atLeast)
            return length.shape;
    }
    return NoteVisual::Shape64th;
}

// Collects the beam elements as one bit per level, level 1 in bit 0. A sixteenth that begins beams
// at levels 1 and 2 ends with beamBegin at 0x3. Bits are added and not cleared here, so the
// elements of one note combine.
void applyBeams(const QDomElement& note, NoteVisual& visual, const SongTime& time)
{
    for (QDomElement beam = note.firstChildElement(QStringLiteral("beam")); !beam.isNull();
         beam = beam.nextSiblingElement(QStringLiteral("beam"))) {
        const QString text = beam.text();
        const BeamType type = toBeamType(text);
        int number = 0;
        // A missing or unreadable number leaves 0, which counts as level 1 below, as a negative
        // one does.
        readInt(beam.attribute(QStringLiteral("number")), number);
        // Has to come before the shift: the flags are eight bits wide, and level 9 would give 1 <<
        // 8, which the cast turns into 0.
        if (number > MusicXMLLimits::maxBeamLevels) {
            Trace::warning("MusicXMLParser::D::parseNote # Ignoring beam number %d", number);
            continue;
        }
        const uint8_t bit = uint8_t(1u << (number >= 1 ? number - 1 : 0));
        switch (type) {
        case BeamBegin:
            visual.beamBegin |= bit;
            break;
        case BeamContinue:
            visual.beamContinue |= bit;
            break;
        case BeamEnd:
            visual.beamEnd |= bit;
            break;
        // A forward hook is begin plus end at the same level, a backward hook continue plus end.
        // Code reading the flags must look at them together to tell a hook from a plain end.
        case BeamForwardHook:
            visual.beamBegin |= bit;
            visual.beamEnd |= bit;
            break;
        case BeamBackwardHook:
            visual.beamContinue |= bit;
            visual.beamEnd |= bit;
            break;
        case BeamNone:
            break;
        }
        if (Trace::isDebugOutputEnabled())
            Trace::debug("MusicXMLParser::D::parseNote # %s Beam info %x %x %x", time.toString().c_str(),
                visual.beamBegin, visual.beamContinue, visual.beamEnd);
        if (type == BeamNone)
            Trace::warning("MusicXMLParser::D::parseNote # beam type could not be inferred, from \"%s\"",
                text.toUtf8().constData());
    }
}

// A coloured string note marked with a hat becomes a harmonic of its string.
void applyStringHarmonic(MusicXMLParser::D::Context& context, NoteVisual& visual, Expression& expression)
{
    // The hat replaces the articulation, so the mark is not kept as an ordinary accent as well.
    // Setting colourHarmonics makes parsePart skip calculateOrdinaryHarmonics for the whole part.
    if (expression.articulation == CharMarcato) {
        expression.articulation = Expression::OneHat;
        expression.harmonic = 1;
        context.colourHarmonics = true;
        visual.convertNoteheadToDiamond();
    } else if (expression.articulation == CharStaccatissimo) {
        expression.articulation = Expression::TwoHats;
        expression.harmonic = 3;
        context.colourHarmonics = true;
        visual.convertNoteheadToDiamond();
    } else if (visual.isDiamondShape()) {
        expression.harmonic = 2;
    }
}

float attributeNumber(const QDomElement& element, const QString& name)
{
    // readNumber leaves the value alone when it fails, so -1 comes back for an absent or
    // unreadable attribute.
    float value = -1.0f;
    readNumber(element.attribute(name), value);
    return value;
}

} // namespace

// Gives the semitones to add to a written key. The part's transposition applies, except for a
// guitar without a transposition of its own: there the staff's clef decides, and an octave change
// of -1 turns written key 64 into 52. A staff outside the table falls back to the transposition,
// which also keeps the index in range.
int MusicXMLParser::D::Context::soundingOffset(int staff) const
{
    if (transposeSeen || !guitar || staff < 0 || staff >= MusicXMLLimits::maxStaves)
        return transposition;
    return clefOctaveChanges[size_t(staff)] == -1 ? -12 : 0;
}

// The bases already hold one octave, so C in octave 4 is 12 + 48 = 60, and F in octave 4 with
// alter 1 is 17 + 48 + 1 = 66. The step must be a single upper-case letter; readPitchedNote
// converts it before calling. Other steps give -1.
int MusicXMLParser::D::toKeyNumber(const QString& step, int octave, int alter)
{
    int base = -1;
    if (step.size() == 1) {
        switch (step.at(0).unicode()) {
        case 'C':
            base = 12;
            break;
        case 'D':
            base = 14;
            break;
        case 'E':
            base = 16;
            break;
        case 'F':
            base = 17;
            break;
        case 'G':
            base = 19;
            break;
        case 'A':
            base = 21;
            break;
        case 'B':
            base = 23;
            break;
        default:
            break;
        }
    }
    if (base < 0)
        return -1;
    // Wide enough that no octave a file can write overflows; the caller refuses what is not a key.
    const long long key = base + static_cast<long long>(octave) * 12 + alter;
    // The bound only makes the value fit an int with room for an offset. Results outside 0 to 127
    // can still come back, such as 144 for C in octave 11, so the caller's range check is needed.
    const int result = key < -1000000 || key > 1000000 ? -1 : int(key);
    if (Trace::isDebugOutputEnabled())
        Trace::debug("MusicXML to key number %s %d %d -> %d", step.toUtf8().constData(), octave, alter, result);
    return result;
}

// Rests and notes share the steps up to the notations and part ways after them. False means that
// the element could not be turned into a counted event.
bool MusicXMLParser::D::parseNote(Context& context, const QDomElement& note)
{
    Trace::debug("MusicXMLParser::D::parseNote # ENTER");
    if (!ensureMeasures(context)) {
        Trace::error("MusicXMLParser::D::parseNote # Could not ensure measures");
        return false;
    }
    MusicXMLNodeRecord nodes(note);
    NoteVisual visual;

    const QDomElement grace = note.firstChildElement(QStringLiteral("grace"));
    if (!grace.isNull()) {
        visual.grace = true;
        visual.graceSlash = grace.attribute(QStringLiteral("slash")) == QLatin1String("yes");
    }

    // Durations may be decimal; what is not a finite, non-negative and sane number is no duration.
    double duration = 0.0;
    // The limit is compared in quarters, so it does not depend on how finely the file divides a
    // quarter.
    const bool durationOk = readNumber(childText(note, QStringLiteral("duration")), duration) && duration >= 0.0
        && duration / context.divisions <= MusicXMLLimits::maxQuarters;
    if (!durationOk) {
        // Grace notes take no time and normally have no duration, so a failed read counts as 0 for
        // them alone. For other notes the start of the next event would be unknown.
        if (!visual.grace) {
            Trace::error("MusicXMLParser::D::parseNote # Could not parse duration");
            return false;
        }
        duration = 0.0;
    }
    // Divisions count per quarter and length is in sixteenths, hence the factor 4: with 2
    // divisions, a duration of 3 is 1.5 quarters and gives 6.
    const float length = float(duration * 4.0 / context.divisions);

    const QDomElement rest = note.firstChildElement(QStringLiteral("rest"));
    const QDomElement pitch = note.firstChildElement(QStringLiteral("pitch"));
    const QDomElement unpitched = note.firstChildElement(QStringLiteral("unpitched"));
    const QString type = childText(note, QStringLiteral("type"));
    Expression expression;

    bool coloured = false;
    const QString colour = note.attribute(QStringLiteral("color"));
    // The string set here is what later leads readPitchedNote to applyStringHarmonic. The coloured
    // flag also keeps an unpitched note from getting the x shape below.
    if (context.params.colouredStrings && context.bowedStrings && !colour.isEmpty()) {
        expression.string = Expression::String(stringToNoteColor(colour));
        coloured = true;
    }

    visual.shape = !unpitched.isNull() && !coloured ? int(NoteVisual::ShapeX) : noteTypeShape(type);
    if (!note.firstChildElement(QStringLiteral("dot")).isNull())
        visual.dotted = true;
    visual.take = context.backupCount;
    const QString printObject = note.attribute(QStringLiteral("print-object"));
    if (printObject == QLatin1String("no"))
        visual.printObject = false;

    const QDomElement notehead = note.firstChildElement(QStringLiteral("notehead"));
    if (!notehead.isNull()) {
        const QString head = notehead.text();
        if (head == QLatin1String("diamond")) {
            context.hasDiamondNotes = true;
            // The diamond replaces the shape taken from the type. With a duration, the length
            // picks the fill: a half note, 8 sixteenths, is white and a quarter is black. Without
            // one, as on a grace note, the filled attribute decides, and the head is black unless
            // it says "no".
            if (duration > 0.0)
                visual.shape = length < 7.9f ? NoteVisual::ShapeBlackDiamond : NoteVisual::ShapeWhiteDiamond;
            else
                visual.shape = notehead.attribute(QStringLiteral("filled")) == QLatin1String("no")
                    ? NoteVisual::ShapeWhiteDiamond
                    : NoteVisual::ShapeBlackDiamond;
        } else if (head == QLatin1String("x")) {
            visual.shape = NoteVisual::ShapeX;
        }
    }

    int staffNumber = 0;
    // Staves count from 1 in the document and from 0 here, so staff 2 becomes 1. Zero and negative
    // numbers land on the first staff, and without a staff element the default stays.
    if (readInt(childText(note, QStringLiteral("staff")), staffNumber)) {
        if (staffNumber > MusicXMLLimits::maxStaves) {
            Trace::error("MusicXMLParser::D::parseNote # Invalid staff %d", staffNumber);
            return false;
        }
        // Compared before subtracting: one below the lowest int is no int.
        visual.staff = staffNumber > 1 ? staffNumber - 1 : 0;
    }

    const QDomElement timeModification = note.firstChildElement(QStringLiteral("time-modification"));
    if (!timeModification.isNull()) {
        int actual = 0;
        int normal = 0;
        readInt(childText(timeModification, QStringLiteral("actual-notes")), actual);
        readInt(childText(timeModification, QStringLiteral("normal-notes")), normal);
        // A triplet of 3 in the time of 2 stores 3. The length is not scaled by the ratio, because
        // the duration element already holds the shortened value.
        if (actual != 0 && normal != 0)
            visual.tupletActualNotes = actual;
    }

    const QString stem = childText(note, QStringLiteral("stem"));
    visual.stem = stem == QLatin1String("up") ? NoteVisual::StemUp
        : stem == QLatin1String("down")       ? NoteVisual::StemDown
                                              : NoteVisual::StemNone;

    // Pending marks belong to one note only. They are taken and cleared together, here and for the
    // trill below, so that they do not show up again on the next note.
    expression.technical = context.pendingTechnical;
    context.pendingTechnical = 0;
    if (rest.isNull())
        expression.technique = context.currentTechnique();
    const float x = attributeNumber(note, QStringLiteral("default-x"));
    const float y = attributeNumber(note, QStringLiteral("default-y"));
    expression.trill = context.pendingTrill;
    context.pendingTrill = 0;

    // A note may hold several notations elements. They are read before the event is built, because
    // they fill the visual and expression it is built from.
    for (QDomElement notations = note.firstChildElement(QStringLiteral("notations")); !notations.isNull();
         notations = notations.nextSiblingElement(QStringLiteral("notations")))
        parseNotations(context, notations, visual, expression, nodes, visual.grace);
    readSoundTies(note, visual, expression);

    std::shared_ptr<SequenceTrack::Event> event;
    if (!rest.isNull()) {
        // If the type gave no shape, only the rest flag is set now and the length chooses the
        // shape, for example a half rest for 8 sixteenths.
        visual.shape |= NoteVisual::restShape;
        if (visual.shape == NoteVisual::restShape) {
            visual.shape |= restShapeForLength(length);
            if (visual.shape == (NoteVisual::restShape | NoteVisual::ShapeHalf))
                Trace::debug("MusicXMLParser::D::parseNote # Half rest detected!");
        }
        auto restEvent = std::make_shared<RestSequenceEvent>(visual);
        restEvent->setDurationSixteenths(length);
        addEvent(context, restEvent, false);
        advance(context, duration);
        event = restEvent;
    } else if (pitch.isNull() && unpitched.isNull()) {
        Trace::error("MusicXMLParser::D::parseNote # Could not interpret the note type");
        return false;
    } else {
        auto noteEvent = readPitchedNote(context, note, pitch, unpitched, visual, expression, nodes, length);
        if (!noteEvent)
            return false;
        const bool chord = !note.firstChildElement(QStringLiteral("chord")).isNull();
        // Only a note that starts a chord or stands alone becomes the base and moves the position
        // on. joinChord looks the base up for the chord notes that follow.
        if (!chord) {
            context.chordBaseId = noteEvent->id();
            context.chordBase = noteEvent;
            advance(context, duration);
        }
        context.noteEntries.push_back({x, y, noteEvent});
        event = noteEvent;
    }

    // Has to follow readPitchedNote: joinChord may hand the slur's element to the chord's first
    // note, and storing the nodes earlier would tie it to this event too.
    event->domNodes() = nodes.toEventDOMNodes();
    const int staff = event->staff();
    WedgeRecord& wedge = context.wedge(staff);
    // A stopped wedge waits for an event on its staff that starts after the wedge began, since its
    // length runs up to that start. A wedge begun at sixteenth 32 and closed by an event at 48
    // gets length 16.
    if (wedge.active && wedge.stopped && wedge.begin < event->beginTime()) {
        const float wedgeLength = float(context.timing->songTimeToSixteenths(event->beginTime())
            - context.timing->songTimeToSixteenths(wedge.begin));
        completeCurrentWedge(context, staff, wedgeLength);
    }
    if (staff < 0 || size_t(staff) >= context.staffNoteCounts.size())
        return false;
    context.staffNoteCounts[size_t(staff)] += 1;
    return true;
}

// Gives null when no key from 0 to 127 results, and at that point nothing has been added to the
// track. The visual, the expression and the nodes are changed in place, so parseNote goes on with
// the updated nodes.
std::shared_ptr<NoteSequenceEvent> MusicXMLParser::D::readPitchedNote(Context& context, const QDomElement& note,
    const QDomElement& pitch, const QDomElement& unpitched, NoteVisual& visual, Expression& expression,
    MusicXMLNodeRecord& nodes, float length)
{
    QString step;
    int octave = 0;
    QString alterText;
    if (!pitch.isNull()) {
        step = childText(pitch, QStringLiteral("step")).toUpper();
        readInt(childText(pitch, QStringLiteral("octave")), octave);
        alterText = childText(pitch, QStringLiteral("alter"));
    } else {
        step = childText(unpitched, QStringLiteral("display-step")).toUpper();
        if (step.isEmpty()) {
            // An unpitched note without a display position sits on the middle line.
            step = QStringLiteral("B");
            octave = 4;
        } else {
            readInt(childText(unpitched, QStringLiteral("display-octave")), octave);
        }
        alterText = childText(unpitched, QStringLiteral("display-alter"));
    }
    const QString accidental = childText(note, QStringLiteral("accidental"));
    const bool chord = !note.firstChildElement(QStringLiteral("chord")).isNull();

    // Microtones are rounded to the nearest semitone, which is as close as a key number gets.
    double alter = 0.0;
    // Halves round away from zero: 0.5 becomes 1 and -0.5 becomes -1. An alter beyond an octave is
    // ignored as if it were absent. This must come before toKeyNumber, which takes the rounded
    // value.
    if (readNumber(alterText, alter) && std::fabs(alter) <= 12.0)
        visual.alter = int(std::lround(alter));
    const int written = toKeyNumber(step, octave, visual.alter);
    // An unpitched note's position is only where it is drawn.
    visual.soundingOffset = written >= 0 && !pitch.isNull() ? context.soundingOffset(visual.staff) : 0;
    // A refused key stays negative. Adding an offset of 12 to -1 would give 11 and pass the check
    // below.
    const int key = written < 0 ? written : written + visual.soundingOffset;
    if (key < 0 || key > 127) {
        Trace::error("MusicXMLParser::D::parseNote # Invalid key number %d", key);
        return {};
    }
    visual.accidental = toAccidental(accidental);

    // The chord, the beams and the harmonic are settled before the event is made, as each of these
    // steps can still change the visual it is built with.
    if (chord)
        joinChord(context, visual, expression, nodes);
    applyBeams(note, visual, context.currentTime());
    if (context.params.colouredStrings && expression.hasString())
        applyStringHarmonic(context, visual, expression);

    auto noteEvent
        = std::make_shared<NoteSequenceEvent>(0, Toneforge::NoteNumber(key), context.velocity, visual, QChar(0));
    noteEvent->setDurationSixteenths(length);
    noteEvent->expression() = expression;

    const QString instrument = note.firstChildElement(QStringLiteral("instrument")).attribute(QStringLiteral("id"));
    if (!instrument.isEmpty()) {
        const auto found = instrumentDefinitions.constFind(instrument);
        // An id that the part list does not define is passed over, and the event keeps the
        // instrument it was created with.
        if (found != instrumentDefinitions.constEnd()) {
            noteEvent->setInstrumentDefinitionId(found.value());
            Trace::debug("MusicXMLParser::D::parseNote # Set note instrument definition to: %s", found.value().c_str());
        }
    }

    // The begin time is read back only after addEvent has placed the note. The beam repair below
    // compares begin times, so it cannot run earlier either.
    addEvent(context, noteEvent, chord);
    context.chordTime = noteEvent->beginTime();
    // When the tuplet count changes, say from 3 to 5, on a note that continues or ends a beam,
    // that beam crosses the border between two groups and is split there.
    if (visual.tupletActualNotes != context.tupletNumber) {
        if (visual.beamContinue != 0 || visual.beamEnd != 0)
            breakOnePreviousNoteBeam(context, noteEvent);
        context.tupletNumber = visual.tupletActualNotes;
    }
    if (Trace::isDebugOutputEnabled())
        Trace::debug("MusicXMLParser::D::parseNote # New note at %s", noteEvent->beginTime().toString().c_str());
    return noteEvent;
}

// Brings a chord note in line with the chord's first note. Technique, tremolo and stem go from the
// first note to this one, while a slur start goes the other way. If the stored base is not the
// note that chordBaseId names, only the id is recorded.
void MusicXMLParser::D::joinChord(
    Context& context, NoteVisual& visual, Expression& expression, MusicXMLNodeRecord& nodes)
{
    visual.chordBaseId = context.chordBaseId.value();
    const std::shared_ptr<NoteSequenceEvent>& base = context.chordBase;
    if (!base || base->id() != context.chordBaseId)
        return;
    NoteVisual& baseVisual = base->visual();
    Expression& baseExpression = base->expression();
    baseVisual.hasChordNotes = true;
    expression.technique = baseExpression.technique;
    // The whole chord a tremolo goes to belongs to the tremolo, though only its first note says so.
    if (baseExpression.tremoloType == Expression::TremoloStop && expression.tremoloType == Expression::NoTremolo)
        expression.setCombiningTremolo(baseExpression.tremoloLines(), Expression::TremoloStop);
    if (visual.stem != baseVisual.stem) {
        Trace::debug("MusicXMLParser::D::parseNote # Fixing chord stem in measure %d", context.measure + 1);
        visual.stem = baseVisual.stem;
    }
    if (baseExpression.hasSlurBegin() || !expression.hasSlurBegin())
        return;
    // A chord spread over two staves or takes keeps the slur on the note that has it.
    if (visual.staff != baseVisual.staff || visual.take != baseVisual.take) {
        Trace::warning("MusicXMLParser::D::parseNote # Chord start note mismatch in measure %d", context.measure + 1);
        return;
    }
    if (Trace::isDebugOutputEnabled())
        Trace::debug("MusicXMLParser::D::parseNote # Fixing chord slur in measure %d, time %s", context.measure + 1,
            base->beginTime().toString().c_str());
    // The slur starts at the chord's first note; its element goes with it, so that editing the
    // slur there edits the slur of the file.
    std::swap(baseExpression.slur, expression.slur);
    // The number has to travel with the slur it belongs to. Swapping leaves this note with what
    // the base held before.
    std::swap(baseVisual.slurBeginNumber, visual.slurBeginNumber);
    const QDomNode slurStart = nodes.take(EventDOMNodes::SlurStart);
    if (!slurStart.isNull())
        base->domNodes().addNode(EventDOMNodes::SlurStart, slurStart);
}

// Splits a beam between this note and the closest earlier one on the same staff and take.
void MusicXMLParser::D::breakOnePreviousNoteBeam(Context& context, const std::shared_ptr<NoteSequenceEvent>& note)
{
    // The previous note is close to the end of the track, so the walk starts there; a beam
    // reaches back one bar line at most.
    const auto& events = context.track->eventsRef();
    bool otherNoteSeen = false;
    for (auto it = events.rbegin(); it != events.rend() && (*it)->beginTime().bar >= note->beginTime().bar - 1; ++it) {
        NoteSequenceEvent* previous = (*it)->asNoteEvent();
        if (!previous || previous == note.get())
            continue;
        otherNoteSeen = true;
        // The earlier note must start strictly before this one, which rules out the other notes of
        // its own chord.
        if (!(previous->beginTime() < note->beginTime()) || previous->visual().staff != note->visual().staff
            || previous->visual().take != note->visual().take)
            continue;
        NoteVisual& previousVisual = previous->visual();
        // Only the highest continued level is split. If the previous note continues levels 0 and
        // 1, level 1 ends there and begins anew on this note, while level 0 still joins the
        // groups.
        for (int level = 7; level >= 0; --level) {
            if (!previousVisual.hasBeamContinue(level))
                continue;
            previousVisual.removeBeamContinue(level);
            previousVisual.addBeamEnd(level);
            note->visual().addBeamBegin(level);
            break;
        }
        return;
    }
    // The first note of a track has nothing before it, so the warning is kept for the case where
    // other notes were met but none fitted.
    if (otherNoteSeen)
        Trace::warning("MusicXMLParser::D::breakOnePreviousNoteBeam # Could not find previous");
}

} // namespace Scorebase
