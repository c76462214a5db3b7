/*
 * Reads the notations of a note into its visual and expression data, and later works out what one
 * note alone cannot tell. parseNotations handles one notations element with a helper for each
 * group of marks, and records the document nodes it used. Fingerings and techniques named by
 * directions wait in the Context with their coordinates until they can go to the nearest entry of
 * noteEntries. The passes over whole tracks resolve ties, slur continuations, harmonics and
 * fermatas; all but the one for harmonics rely on the events standing in time order.
 */
#include "MusicXMLNumbers.h"
#include "MusicXMLParser_p.h"

#include <Scorebase/MusicalCharacter.h>
#include <Toneforge/NoteStr.h>

#include <Basalt/Trace.h>

#include <map>
#include <tuple>

#include <cmath>

using Basalt::Trace;
using Toneforge::Expression;

namespace Scorebase {

// Gives the side of a slur or tie that starts here, or 0 for an element that starts none;
// parseNotations uses the 0 to tell starts from ends. Without a written side the curve lies
// opposite the stem: below for a stem up, above for any other value. The stem must therefore be
// known before this is called.
uint8_t MusicXMLParser::D::toSlur(const QDomElement& slurOrTie, NoteVisual::Stem stem)
{
    if (slurOrTie.attribute(QStringLiteral("type")) != QLatin1String("start"))
        return 0;
    const QString placement = slurOrTie.attribute(QStringLiteral("placement"));
    const QString orientation = slurOrTie.attribute(QStringLiteral("orientation"));
    if (!slurOrTie.hasAttribute(QStringLiteral("placement"))
        && !slurOrTie.hasAttribute(QStringLiteral("orientation"))) {
        Trace::debug("MusicXMLParser::D::toSlur # Using stem = %d", int(stem));
        return stem == NoteVisual::StemUp ? Expression::SlurBelow : Expression::SlurAbove;
    }
    // Either attribute can ask for the upper side, and it is enough if one of them does. Any other
    // value gives the lower side.
    return placement == QLatin1String("above") || orientation == QLatin1String("over") ? Expression::SlurAbove
                                                                                       : Expression::SlurBelow;
}

// Answers 1 exactly where toSlur finds no start, so parseNotations, which calls it only after a 0
// from toSlur, stores 1 each time.
uint8_t MusicXMLParser::D::toSlurEnd(const QDomElement& slurOrTie)
{
    return slurOrTie.attribute(QStringLiteral("type")) != QLatin1String("start") ? 1 : 0;
}

namespace {

void parseOrnaments(MusicXMLParser::D::Context& context, const QDomElement& ornaments, Expression& expression,
    MusicXMLNodeRecord& nodes, bool grace)
{
    const QDomElement trillMark = ornaments.firstChildElement(QStringLiteral("trill-mark"));
    const QDomElement wavyLine = ornaments.firstChildElement(QStringLiteral("wavy-line"));
    // The marks are separate bits, so a note can carry a trill sign and a continued wavy line at
    // once. A wavy line of another type sets no bit, though an ordinary note still records its
    // node.
    uint8_t trill = 0;
    if (!trillMark.isNull())
        trill |= Expression::TrillMark;
    if (!wavyLine.isNull() && wavyLine.attribute(QStringLiteral("type")) == QLatin1String("continue"))
        trill |= Expression::TrillWavyContinue;
    // For a grace note the trill elements are not recorded in nodes either, because the trill does
    // not stay with that note.
    if (grace) {
        // A trill written on a grace note is played by the note it leads to.
        context.pendingTrill = trill;
    } else {
        if (!trillMark.isNull())
            nodes.set(EventDOMNodes::TrillMark, trillMark);
        if (!wavyLine.isNull())
            nodes.set(EventDOMNodes::WavyLine, wavyLine);
        expression.trill = trill;
    }
    const QDomElement tremolo = ornaments.firstChildElement(QStringLiteral("tremolo"));
    if (!tremolo.isNull()) {
        bool ok = false;
        const unsigned strokes = tremolo.text().trimmed().toUInt(&ok);
        const QString type = tremolo.attribute(QStringLiteral("type"));
        const Expression::TremoloType tremoloType = type == QLatin1String("start") ? Expression::TremoloStart
            : type == QLatin1String("stop")                                        ? Expression::TremoloStop
                                                                                   : Expression::TremoloSingle;
        // An empty or non-numeric count leaves ok false and sets no tremolo, and neither does a
        // count outside 1 to 5.
        if (ok && strokes >= 1 && strokes <= 5)
            expression.setCombiningTremolo(int(strokes), tremoloType);
    }
}

void parseTuplet(const QDomElement& tuplet, NoteVisual& visual)
{
    const QString type = tuplet.attribute(QStringLiteral("type"));
    if (type == QLatin1String("start"))
        visual.addTupletInfo(NoteVisual::TupletStart);
    else if (type == QLatin1String("stop"))
        visual.addTupletInfo(NoteVisual::TupletStop);
    // Passed in addition to the start or stop above, so one tuplet element can give both.
    if (tuplet.attribute(QStringLiteral("bracket")) == QLatin1String("yes"))
        visual.addTupletInfo(NoteVisual::TupletBracket);
    const QString placement = tuplet.attribute(QStringLiteral("placement"));
    if (placement == QLatin1String("above"))
        visual.tupletPlacement = NoteVisual::PlacementAbove;
    else if (placement == QLatin1String("below"))
        visual.tupletPlacement = NoteVisual::PlacementBelow;
}

void parseTechnical(const QDomElement& technical, NoteVisual& visual, Expression& expression, MusicXMLNodeRecord& nodes)
{
    // The whole element is recorded whatever it holds, while a fingering or string gets a node of
    // its own only when its number is accepted.
    nodes.add(EventDOMNodes::Technical, technical);
    for (QDomElement mark = technical.firstChildElement(); !mark.isNull(); mark = mark.nextSiblingElement()) {
        const QString tag = mark.tagName();
        if (tag == QLatin1String("down-bow")) {
            // Both bowings share one field, so the later mark in the document stays. Fingerings
            // are added one by one instead.
            expression.technical = CharDownBow;
        } else if (tag == QLatin1String("up-bow")) {
            expression.technical = CharUpBow;
        } else if (tag == QLatin1String("fingering")) {
            int finger = 0;
            // Finger 0 is accepted, whereas strings count from 1. A number out of range skips only
            // this mark, and the ones after it are still read.
            if (!readInt(mark.text(), finger) || finger < 0 || finger > MusicXMLLimits::maxFinger)
                continue;
            const bool below = mark.attribute(QStringLiteral("placement")) == QLatin1String("below");
            visual.addFingering(finger, below ? NoteVisual::PlacementBelow : NoteVisual::PlacementAbove, 0);
            nodes.add(EventDOMNodes::TechnicalFingering, mark);
        } else if (tag == QLatin1String("string")) {
            int string = 0;
            if (!readInt(mark.text(), string) || string < 1 || string > MusicXMLLimits::maxStringNumber)
                continue;
            visual.addString(string);
            nodes.add(EventDOMNodes::TechnicalString, mark);
        }
    }
}

void parseArticulations(const QDomElement& articulations, const NoteVisual& visual, Expression& expression)
{
    // The expression holds one articulation, so the order of this table decides and not the order
    // in the document: a note with both staccato and accent keeps the accent. Moving a row changes
    // what such notes keep.
    static const struct
    {
        const char* tag;
        MusicalCharacter articulation;
    } priority[] = {
        {"accent", CharAccent},
        {"staccato", CharStaccato},
        {"strong-accent", CharMarcato},
        {"staccatissimo", CharStaccatissimo},
    };
    for (const auto& entry : priority) {
        if (!articulations.firstChildElement(QLatin1String(entry.tag)).isNull()) {
            expression.articulation = int32_t(entry.articulation);
            return;
        }
    }
    // Tenuto counts only when none of the marks in the table was found. It has two forms, and the
    // stem picks the one on the notehead side: above for a stem down, below otherwise.
    if (!articulations.firstChildElement(QStringLiteral("tenuto")).isNull())
        expression.articulation = int32_t(visual.stem == NoteVisual::StemDown ? CharTenutoAbove : CharTenutoBelow);
}

} // namespace

// Only the first ornaments, tuplet, technical and articulations child is read, while every slur
// and tied child is visited. visual.stem must be set beforehand, since it decides the side of a
// tenuto and of curves that have no written side.
void MusicXMLParser::D::parseNotations(Context& context, const QDomElement& notations, NoteVisual& visual,
    Expression& expression, MusicXMLNodeRecord& nodes, bool grace)
{
    nodes.add(EventDOMNodes::Notations, notations);
    if (!notations.firstChildElement(QStringLiteral("arpeggiate")).isNull())
        visual.arpeggiate = true;
    const QDomElement ornaments = notations.firstChildElement(QStringLiteral("ornaments"));
    if (!ornaments.isNull())
        parseOrnaments(context, ornaments, expression, nodes, grace);
    const QDomElement tuplet = notations.firstChildElement(QStringLiteral("tuplet"));
    if (!tuplet.isNull())
        parseTuplet(tuplet, visual);
    if (!notations.firstChildElement(QStringLiteral("fermata")).isNull()) {
        visual.addMusicalCharacterAbove(CharFermata);
        // collectFermatas returns at once unless this is set, so without it the sign would be on
        // the note but never reach timing.
        hasFermatas = true;
    }
    const QDomElement technical = notations.firstChildElement(QStringLiteral("technical"));
    if (!technical.isNull())
        parseTechnical(technical, visual, expression, nodes);
    const QDomElement articulations = notations.firstChildElement(QStringLiteral("articulations"));
    if (!articulations.isNull())
        parseArticulations(articulations, visual, expression);

    for (QDomElement slur = notations.firstChildElement(QStringLiteral("slur")); !slur.isNull();
         slur = slur.nextSiblingElement(QStringLiteral("slur"))) {
        // A slur whose number is missing or unreadable counts as number 1.
        int number = 1;
        if (!readInt(slur.attribute(QStringLiteral("number")), number))
            number = 1;
        const uint8_t side = toSlur(slur, visual.stem);
        // Start and end go into different fields, so a note that closes one slur and opens another
        // keeps both. Two starts on one note share a field, and the later one stays.
        if (side > 0) {
            expression.slur = Expression::SlurBegin(side);
            visual.slurBeginNumber = number;
            nodes.set(EventDOMNodes::SlurStart, slur);
        } else {
            expression.slurEnd = Expression::SlurEnd(toSlurEnd(slur));
            visual.slurEndNumber = number;
            nodes.set(EventDOMNodes::SlurStop, slur);
        }
        Trace::debug("MusicXMLParser::D::parseNote # Added slur mark %d in part %d measure %d, number %d",
            int(expression.slur), context.partNumber, context.measure + 1, number);
    }

    // A note in the middle of a chain both ends one tie and starts the next, in either order.
    for (QDomElement tied = notations.firstChildElement(QStringLiteral("tied")); !tied.isNull();
         tied = tied.nextSiblingElement(QStringLiteral("tied"))) {
        const QString type = tied.attribute(QStringLiteral("type"));
        if (type == QLatin1String("start")) {
            expression.tied = toSlur(tied, visual.stem);
            nodes.set(EventDOMNodes::TieStart, tied);
        } else if (type == QLatin1String("stop")) {
            expression.tiedEnd = 1;
            nodes.set(EventDOMNodes::TieStop, tied);
        } else if (type == QLatin1String("continue")) {
            // A continued tie ends here and starts again. A side already set by a start element is
            // kept; otherwise the stem alone decides.
            expression.tiedEnd = 1;
            if (!expression.hasTiedBegin())
                expression.tied = visual.stem == NoteVisual::StemUp ? Expression::SlurBelow : Expression::SlurAbove;
        }
        // A let-ring tie lets the note sound on; it ties into no note.
    }
}

void MusicXMLParser::D::readSoundTies(const QDomElement& note, const NoteVisual& visual, Expression& expression)
{
    // The tie elements of the note itself say what sounds, where a file has them without notation.
    for (QDomElement tie = note.firstChildElement(QStringLiteral("tie")); !tie.isNull();
         tie = tie.nextSiblingElement(QStringLiteral("tie"))) {
        // A side already set from the notation is kept, as the stem gives only a default. An end
        // can be set twice without harm.
        const QString type = tie.attribute(QStringLiteral("type"));
        if (type == QLatin1String("start") && !expression.hasTiedBegin())
            expression.tied = visual.stem == NoteVisual::StemUp ? Expression::SlurBelow : Expression::SlurAbove;
        else if (type == QLatin1String("stop"))
            expression.tiedEnd = 1;
    }
}

namespace {

// The note begins where the other ends, in its bar or at the start of the next one.
bool follows(const MusicXMLParser::D::Context& context, const NoteSequenceEvent& earlier, const NoteSequenceEvent& note)
{
    // Times count in sixteenths within the bar: a note at 4 that lasts 4 ends at 8 and is followed
    // by one at 8. The tolerance of 0.01 absorbs the rounding of tuplet lengths.
    const SongTime& begin = earlier.beginTime();
    const float end = begin.sixteenth + earlier.durationSixteenths();
    const SongTime& next = note.beginTime();
    if (next.bar == begin.bar)
        return std::fabs(next.sixteenth - end) < 0.01f;
    // Across a bar line the later note must stand at the very start of the next bar; anything
    // further on leaves a gap.
    if (next.bar != begin.bar + 1 || next.sixteenth > 0.01f)
        return false;
    const size_t bar = size_t(begin.bar);
    // The bar ends where its content ends, not where its signature does: in a 4/4 pickup that
    // holds 4 sixteenths, a note from 0 to 4 reaches the bar line. The signature counts only where
    // no content was recorded.
    const float content = bar < context.barContents.size() ? context.barContents[bar] : 0.0f;
    return end >= (content > 0.0f ? content : context.barSixteenths(begin.bar)) - 0.01f;
}

} // namespace

void MusicXMLParser::D::resolveTies(Context& context)
{
    // A tie continues only into the next note of its key in the same voice and staff: the one marked
    // as its end, or one that follows without a gap. A tie end with no tie into it sounds; a tie
    // start that reaches no note ends with its note.
    std::map<std::tuple<int, int, int>, NoteSequenceEvent*> open;
    // For each staff, take and pitch, open holds the last note whose tie start still waits for a
    // partner. The plain pointers stay valid because the loop changes the notes but not the list
    // of events.
    for (const auto& event : context.track->eventsRef()) {
        NoteSequenceEvent* note = event->asNoteEvent();
        // Grace notes are passed over, so one of the same pitch between two tied notes does not
        // break the tie.
        if (!note || note->visual().grace)
            continue;
        const auto voice = std::make_tuple(note->staff(), note->visual().take, note->noteNumberInt());
        Expression& expression = note->expression();
        const auto start = open.find(voice);
        if (start != open.end()) {
            // Take quarters at 0 and 4 with a tie start on the first only: the second follows
            // directly and gets the end mark. If it stood at 8, the first would lose its start. A
            // note already marked as an end is accepted without testing for a gap.
            if (!expression.hasTiedEnd() && follows(context, *start->second, *note))
                expression.tiedEnd = 1;
            else if (!expression.hasTiedEnd())
                start->second->expression().removeTiedBegin();
            // The old start is removed before the note's own start is entered below, so a note in
            // a chain closes one tie and opens the next.
            open.erase(start);
        } else if (expression.hasTiedEnd()) {
            Trace::debug("MusicXMLParser::D::resolveTies # A tie end at %s has no tie into it",
                note->beginTime().toString().c_str());
            expression.tiedEnd = 0;
        }
        if (expression.hasTiedBegin())
            open[voice] = note;
    }
    // These starts came to the end of the track without meeting another note of their key.
    for (const auto& [voice, note] : open)
        note->expression().removeTiedBegin();
}

// ---------------------------------------------------------------------------------------------------
// Techniques and fingerings that directions name

Voicebook::Technique MusicXMLParser::D::Context::currentTechnique()
{
    // The value is copied first because the reset below would otherwise wipe what is returned.
    const Voicebook::Technique technique = pendingTechnique.technique;
    // Pizz and arco hold until another technique is named; the others apply to one note.
    if (technique != Voicebook::Technique::pizz && technique != Voicebook::Technique::arco)
        pendingTechnique = PendingTechnique();
    return technique;
}

MusicXMLParser::D::NoteEntry* MusicXMLParser::D::Context::findNearestNote(
    float x, float y, int staff, bool skipChordMembers)
{
    NoteEntry* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (NoteEntry& entry : noteEntries) {
        const NoteVisual& visual = entry.note->visual();
        // A negative staff accepts notes of every staff.
        if (staff >= 0 && visual.staff != staff)
            continue;
        if (skipChordMembers && visual.chordBaseId != 0)
            continue;
        const float dx = x - entry.x;
        const float dy = y - entry.y;
        // The horizontal limit is absolute, while the height only ranks the notes within it.
        if (std::fabs(dx) >= params.attachDistance)
            continue;
        // Sideways distance weighs more: a note 10 away sideways scores the root of 500, about
        // 22.4, and loses to one 20 away vertically. On equal scores the earlier entry stays.
        const float distance = std::sqrt(5.0f * dx * dx + dy * dy);
        if (!nearest || distance < nearestDistance) {
            nearest = &entry;
            nearestDistance = distance;
        }
    }
    // The pointer leads into noteEntries, so it should be used before that container changes.
    return nearest;
}

void MusicXMLParser::D::Context::addFingering(int finger, float x, float y, int staff, NoteVisual::Color colour,
    NoteVisual::InfoPlacement placement, const QDomNode& node)
{
    Trace::debug("MusicXMLParser::D::Context::addFingering # finger: %d placement: %s defaultX: %.2f color: %x", finger,
        placement == NoteVisual::PlacementBelow ? "below" : "above", double(x), colour);
    // Returning before the write keeps the index within the slots; a fingering that finds no room
    // is dropped.
    if (fingeringCount + 1 >= MusicXMLLimits::pendingFingeringSlots) {
        Trace::debug("MusicXMLParser::D::Context::addFingering # Fingerings already full");
        return;
    }
    fingerings[size_t(fingeringCount)] = PendingFingering{x, y, finger, staff, colour, placement, node};
    fingeringCount += 1;
}

std::vector<MusicXMLParser::D::PendingFingering> MusicXMLParser::D::Context::attachFingerings()
{
    // The first pass settles missing placements and runs in order of arrival, since each result
    // depends on the height left by the fingerings before it. Only a fingering marked as above
    // sets the height anew.
    float height = 100.0f;
    for (int i = 0; i < fingeringCount; ++i) {
        PendingFingering& fingering = fingerings[size_t(i)];
        const NoteEntry* nearest = findNearestNote(fingering.x, fingering.y, fingering.staff, true);
        if (!nearest)
            continue;
        if (fingering.placement == NoteVisual::PlacementAbove) {
            height = fingering.y;
        } else if (fingering.placement == NoteVisual::PlacementNone) {
            height -= 5.0f;
            // After a fingering above at 15, the first unplaced one lowers height to 10, and a
            // note at 10 or lower puts it above, because 10 > 10 fails. The next one lowers height
            // to 5, and as the note counts as at least 10, it goes below whatever the note.
            fingering.placement
                = std::max(nearest->y, 10.0f) > height ? NoteVisual::PlacementBelow : NoteVisual::PlacementAbove;
        }
    }

    // Fingerings that belong to the next bar are returned to the caller. fingeringCount is not
    // changed here, so clearing or refilling the waiting list is left to the caller as well.
    std::vector<PendingFingering> carried;
    // Runs from last to first, so the notes and the carried list receive the fingerings in reverse
    // order of arrival.
    for (int i = fingeringCount - 1; i >= 0; --i) {
        PendingFingering& fingering = fingerings[size_t(i)];
        NoteEntry* nearest = findNearestNote(fingering.x, fingering.y, fingering.staff, true);
        if (nearest) {
            nearest->note->visual().addFingering(fingering.finger, fingering.placement, fingering.colour);
            nearest->note->domNodes().addNode(EventDOMNodes::DirectionFingering, fingering.node);
        } else if (measureWidth > 0 && fingering.x > float(measureWidth) - 20.0f) {
            // Written at the very end of the bar: it belongs to the first note of the next one.
            fingering.x -= float(measureWidth);
            // In a bar 200 wide a fingering at 190 is now at -10, just left of the next bar's
            // start, and can be compared with the note positions there.
            carried.push_back(fingering);
        } else {
            Trace::error("MusicXMLParser::Context::endMeasure # Missing note for fingering(!)");
        }
    }
    return carried;
}

void MusicXMLParser::D::Context::attachPendingTechnique()
{
    const Voicebook::Technique technique = pendingTechnique.technique;
    // Pizz and arco stay pending because currentTechnique hands them out until another technique
    // is named. Any other technique still waiting here was not taken by a note and goes to the
    // nearest one instead.
    if (technique == Voicebook::Technique::none || technique == Voicebook::Technique::pizz
        || technique == Voicebook::Technique::arco)
        return;
    NoteEntry* nearest = findNearestNote(pendingTechnique.x, pendingTechnique.y, pendingTechnique.staff, true);
    // Without a note in reach the technique stays pending, so the next call of currentTechnique
    // still returns it.
    if (!nearest) {
        Trace::warning("MusicXMLParser::Context::endMeasure # Could not find note for the technique");
        return;
    }
    // Cleared so that currentTechnique does not give the same technique to a further note.
    pendingTechnique = PendingTechnique();
    Trace::debug("MusicXMLParser::Context::endMeasure # Capturing technique %s measure: %d",
        Voicebook::techniqueToString(technique), measure);
    nearest->note->expression().technique = technique;
}

void MusicXMLParser::D::Context::calculateOrdinaryHarmonics()
{
    const Voicebook::InstrumentId& instrument = track->metaData().instrumentId();
    for (const auto& event : track->eventsRef()) {
        NoteSequenceEvent* note = event->asNoteEvent();
        // Both facts are needed: the diamond notehead shows where the string is touched, and the
        // string number gives the open pitch to measure from.
        if (!note || !note->expression().hasString() || !note->visual().isDiamondShape())
            continue;
        const Toneforge::NoteNumber open = NoteSequenceEvent::stringNoteNumber(instrument, note->expression().string);
        const int interval = int(note->noteNumber()) - int(open);
        // The distance from the open string in semitones selects the harmonic: the octave gives 1,
        // the fifth 2, the fourth 3 and the major third 4. A D touched on an open G string lies 7
        // semitones up and gets 2. Any other distance stores 0.
        const uint8_t harmonic = interval == 12 ? 1 : interval == 7 ? 2 : interval == 5 ? 3 : interval == 4 ? 4 : 0;
        note->expression().harmonic = harmonic;
        Trace::debug("MusicXMLParser::D::Context::calculateOrdinaryHarmonics # string %d base pitch: %s note pitch: %s "
                     "harmonic: %d",
            int(note->expression().string), Toneforge::noteNumberToString(open).c_str(),
            Toneforge::noteNumberToString(note->noteNumber()).c_str(), int(harmonic));
    }
}

// ---------------------------------------------------------------------------------------------------
// Passes after a part and after all parts

void MusicXMLParser::D::markSlurContinuations(Context& context, int staff)
{
    // Collects the notes of the staff that begin together, so that a chord is marked as a whole
    // even when only one of its notes carries the slur.
    std::vector<NoteSequenceEvent*> group;
    bool insideSlur = false;
    auto closeGroup = [&group, &insideSlur] {
        uint8_t last = 0;
        for (const NoteSequenceEvent* note : group) {
            if (note->expression().slur != Expression::NoSlur)
                last = note->expression().slur;
        }
        // insideSlur already reflects the group's own marks here. Of three notes under one slur,
        // the middle one becomes SlurContinue, while the last has cleared insideSlur with its end
        // mark and stays unmarked.
        if (last == Expression::NoSlur) {
            if (insideSlur) {
                for (NoteSequenceEvent* note : group)
                    note->expression().slur = Expression::SlurContinue;
            }
        } else if (last != Expression::SlurContinue) {
            // A slur that starts on one note of a chord covers the others too, which are marked as
            // continuing; the starting note keeps its side.
            for (NoteSequenceEvent* note : group) {
                if (note->expression().slur == Expression::NoSlur)
                    note->expression().slur = Expression::SlurContinue;
            }
        }
        group.clear();
    };
    for (const auto& event : context.track->eventsRef()) {
        NoteSequenceEvent* note = event->asNoteEvent();
        if (!note || note->visual().staff != staff)
            continue;
        // The finished group must be closed before this note changes insideSlur. Otherwise a slur
        // starting here would reach back to the notes before it, and one ending here would leave
        // them unmarked.
        if (!group.empty() && !(group.front()->beginTime() == note->beginTime()))
            closeGroup();
        group.push_back(note);
        if (note->expression().hasSlurBegin())
            insideSlur = true;
        else if (note->expression().hasSlurEnd())
            insideSlur = false;
    }
    // The last group has no later note that would close it.
    if (!group.empty())
        closeGroup();
}

void MusicXMLParser::D::collectFermatas()
{
    if (!hasFermatas || parts.empty() || !timing)
        return;
    SongTimeStructure::Fermata fermata;
    bool open = false;
    // Only the notes of the first part decide the timing.
    for (const auto& event : parts.front()->eventsRef()) {
        const NoteSequenceEvent* note = event->asNoteEvent();
        if (!note)
            continue;
        // The comparison is strict, so the other notes of the same chord neither end the fermata
        // nor add a second one. With a fermata at sixteenth 8 and the next note at 12 in the same
        // bar, it lasts from 8 to 12.
        if (open && fermata.begin < note->beginTime()) {
            // A fermata holds until the next later note, at most to the next bar line.
            if (note->beginTime() < fermata.end)
                fermata.end = note->beginTime();
            timing->appendFermata(fermata);
            open = false;
        }
        // Tested after the closing step, so one note can end a fermata and begin the next.
        if (note->visual().hasMusicalCharacterAbove(CharFermata)) {
            fermata.begin = note->beginTime();
            fermata.end = SongTime(note->beginTime().bar + 1, 0.0f);
            fermata.factor = 0.5f;
            open = true;
        }
    }
    // With no later note to close it, the last fermata keeps the next bar line as its end.
    if (open)
        timing->appendFermata(fermata);
}

} // namespace Scorebase
