/*
 * Reads what a MusicXML attributes element declares about a part (divisions, staves, clefs,
 * transposition, key, time and staff lines) into the parser's Context and its track.
 * parseAttributes drives the work: doElementCallbacks finds the children of one tag at a time and
 * hands each to a handler, which checks the values before it stores them. Clefs, keys and time
 * signatures also become events, so that they are drawn. A handler that returns false marks the
 * whole element as failed, but the remaining handlers still run. Several handlers return true for
 * input they skip, which leaves the earlier state in force.
 */
#include "MusicXMLNumbers.h"
#include "MusicXMLParser_p.h"

#include <Scorebase/Clef.h>
#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <utility>
#include <vector>

using Basalt::Trace;

namespace Scorebase {

// Visits direct children only, in document order. With no child of that tag the result is true, so
// optional elements need no check by the caller.
bool MusicXMLParser::D::doElementCallbacks(
    Context& context, const QDomElement& parent, const char* tag, const ElementCallback& callback)
{
    bool result = true;
    const QString tagName = QLatin1String(tag);
    for (QDomElement child = parent.firstChildElement(tagName); !child.isNull();
         child = child.nextSiblingElement(tagName)) {
        // A failed child is remembered rather than ending the loop, so that one bad clef does not
        // lose the clefs after it.
        if (!callback(context, child)) {
            Trace::error("MusicXMLParser::D::doElementCallbacks # When parsing <%s>", tag);
            result = false;
        }
    }
    return result;
}

namespace {

bool parseDivisions(MusicXMLParser::D::Context& context, const QDomElement& element)
{
    double divisions = 0.0;
    if (!readNumber(element.text(), divisions))
        return false;
    // A rejected value leaves context.divisions as it was.
    if (divisions <= 0.0 || divisions > MusicXMLLimits::maxDivisions) {
        Trace::error("MusicXMLParser::D::parseDivisions # Invalid divisions value %g", divisions);
        return false;
    }
    context.divisions = divisions;
    return true;
}

bool parseStaves(MusicXMLParser::D::Context& context, const QDomElement& element)
{
    int count = 0;
    const bool ok = readInt(element.text(), count);
    if (!ok || count <= 0 || count > MusicXMLLimits::maxStaves) {
        Trace::error("MusicXMLParser::D::parseStaves # Invalid, ok: %d, count: %d", int(ok), count);
        return false;
    }
    context.setStaffCount(count);
    // Ties the two limits together at build time: the result of ensureStaff is dropped below,
    // which is only right while the track can hold maxStaves staves. Staff indices start at zero,
    // so two staves ask for index 1.
    static_assert(MusicXMLLimits::maxStaves <= SequenceTrack::MetaData::maxStaffCount);
    (void)context.track->metaData().ensureStaff(count - 1); // a count up to maxStaves always fits
    return true;
}

} // namespace

bool MusicXMLParser::D::parseAttributes(Context& context, const QDomElement& attributes)
{
    Trace::debug("MusicXMLParser::D::parseAttributes");
    // By name, not in document order: the divisions come first and the key before the time.
    bool result = doElementCallbacks(context, attributes, "divisions", parseDivisions);
    // The call stands to the left of && so that it runs even when result is already false. The
    // other way round, a bad divisions element would leave the staves, clefs, key and time unread.
    result = doElementCallbacks(context, attributes, "staves", parseStaves) && result;
    result = doElementCallbacks(context, attributes, "clef", [this](Context& c, const QDomElement& e) {
        return parseClef(c, e);
    }) && result;
    // Passed by name, without a lambda, as it needs no parser object; the handlers wrapped in
    // lambdas do.
    result = doElementCallbacks(context, attributes, "transpose", parseTranspose) && result;
    result = doElementCallbacks(context, attributes, "key", [this](Context& c, const QDomElement& e) {
        return parseKey(c, e);
    }) && result;
    result = doElementCallbacks(context, attributes, "time", [this](Context& c, const QDomElement& e) {
        return parseTime(c, e);
    }) && result;
    result = doElementCallbacks(context, attributes, "staff-details", [this](Context& c, const QDomElement& e) {
        return parseStaffDetails(c, e);
    }) && result;
    return result;
}

bool MusicXMLParser::D::parseClef(Context& context, const QDomElement& clef)
{
    int number = 0;
    // The document counts staves from 1 and the code from 0; a clef without a number belongs to
    // the first staff. The range check below must come before staff is used as an index into
    // clefOctaveChanges.
    readInt(clef.attribute(QStringLiteral("number"), QStringLiteral("1")), number);
    const int staff = number - 1;
    if (staff < 0 || staff >= MusicXMLLimits::maxStaves) {
        Trace::error("MusicXMLParser::D::parseClef # Invalid staff index: %d", staff);
        return false;
    }
    const QString sign = childText(clef, QStringLiteral("sign"));
    int line = 0;
    readInt(childText(clef, QStringLiteral("line")), line);
    int octaveChange = 0;
    readInt(childText(clef, QStringLiteral("clef-octave-change")), octaveChange);
    // A clef without a sign fails the attributes, while one with a sign that is not drawn is
    // accepted further down.
    if (sign.isEmpty()) {
        Trace::warning("MusicXMLParser::D::parseClef # No sign");
        return false;
    }
    // Only the octave change is dropped here; the clef itself is still used.
    if (std::abs(octaveChange) > MusicXMLLimits::maxClefOctaveChange) {
        Trace::warning("MusicXMLParser::D::parseClef # Ignoring octave change %d", octaveChange);
        octaveChange = 0;
    }

    Clef kind = ClefNone;
    MusicalCharacter symbol = CharNone;
    // A change of -1 selects the ottava bassa kind and symbol. With any other change, say +1, the
    // plain treble clef is drawn, yet the change is still kept in clefOctaveChanges.
    if (sign == QLatin1String("G")) {
        // An octave clef only changes where notes are drawn; what sounds an octave away from where
        // it is written says so with a transposition, as notation programs play it.
        kind = octaveChange == -1 ? ClefOttavaBassa : ClefTreble;
        symbol = octaveChange == -1 ? CharGClefOttavaBassa : CharGClef;
    } else if (sign == QLatin1String("F")) {
        kind = ClefBass;
        symbol = CharFClef;
    } else if (sign == QLatin1String("C")) {
        kind = ClefAlto;
        symbol = CharCClef;
    } else if (sign == QLatin1String("percussion")) {
        kind = ClefPercussion;
        symbol = CharDrumClef;
    } else {
        // Tablature, "none" and other clefs the game does not draw: the notes are read all the same.
        Trace::warning("MusicXMLParser::D::parseClef # Invalid sign \"%s\"", sign.toUtf8().constData());
        // No clef and no event are added, so the track's clefs stay as they were; only the octave
        // change is taken over.
        context.clefOctaveChanges[size_t(staff)] = octaveChange;
        return true;
    }

    const SongTime time = context.currentTime();
    // The clef is recorded twice: in the metadata, whose clefs repeatClefs carries over to
    // repeated bars, and below as an event with the symbol, which cloneBars copies like other
    // events.
    context.track->metaData().addClef(staff, time, kind, line);
    context.clefOctaveChanges[size_t(staff)] = octaveChange;
    addEvent(context, std::make_shared<LinearVisualSequenceEvent>(symbol, staff), false);
    if (Trace::isDebugOutputEnabled())
        Trace::debug("MusicXMLParser::D::parseClef # Time: %s staff: %d", time.toString().c_str(), staff);
    return true;
}

// Each path returns true: a transposition that cannot be read or is out of range leaves the
// earlier one in force and does not fail the attributes.
bool MusicXMLParser::D::parseTranspose(Context& context, const QDomElement& transpose)
{
    // Diatonic steps only spell the sounding note; a doubling adds an octave the game cannot play
    // on one key, so the written line is what sounds.
    int chromatic = 0;
    int octaveChange = 0;
    const QString chromaticText = childText(transpose, QStringLiteral("chromatic"));
    const QString octaveText = childText(transpose, QStringLiteral("octave-change"));
    // A missing or empty element counts as 0; only text that is there and does not read gives up
    // the whole transposition.
    if ((!chromaticText.isEmpty() && !readInt(chromaticText, chromatic))
        || (!octaveText.isEmpty() && !readInt(octaveText, octaveChange))) {
        Trace::warning(
            "MusicXMLParser::D::parseTranspose # Could not read, transposition kept at %d", context.transposition);
        return true;
    }
    // Computed in long long, as twelve times a large octave change would overflow an int. A
    // chromatic of -2 with an octave change of -1 gives -14 semitones.
    const long long semitones = static_cast<long long>(chromatic) + static_cast<long long>(octaveChange) * 12;
    if (semitones < -MusicXMLLimits::maxTransposition || semitones > MusicXMLLimits::maxTransposition) {
        Trace::warning("MusicXMLParser::D::parseTranspose # Ignoring a transposition of %lld semitones", semitones);
        return true;
    }
    context.transposition = int(semitones);
    // Set for an accepted transposition of 0 too, but not for one that was ignored.
    context.transposeSeen = true;
    Trace::debug("MusicXMLParser::D::parseTranspose # Sounding %d semitones from written", context.transposition);
    return true;
}

bool MusicXMLParser::D::parseKey(Context& context, const QDomElement& key)
{
    int fifths = 0;
    const bool ok = readInt(childText(key, QStringLiteral("fifths")), fifths);
    // Checked first so that the time is not turned into a string when debug output is off.
    if (Trace::isDebugOutputEnabled())
        Trace::debug(
            "MusicXMLParser::D::parseKey # time: %s fifths: %d", context.currentTime().toString().c_str(), fifths);
    if (!ok) {
        // A key of its own steps and alterations is valid, but not one the game can draw.
        Trace::warning("MusicXMLParser::D::parseKey # Could not parse, key skipped");
        return true;
    }
    if (std::abs(fifths) > MusicXMLLimits::maxFifths) {
        Trace::warning("MusicXMLParser::D::parseKey # Skipping key of %d fifths", fifths);
        return true;
    }
    // The event takes the new key and the one before it, so context.fifths must not be updated
    // until the event is built.
    addEvent(context, std::make_shared<KeySignatureSequenceEvent>(fifths, context.fifths), false);
    context.fifths = fifths;
    context.keySeen = true;
    return true;
}

namespace {

// A time signature that does not read fails its attributes; one beyond the bounds is valid
// MusicXML the game cannot hold, and is skipped.
enum class TimeReading {
    read,
    beyondBounds,
    malformed,
};

// A count of beats or a beat type: digits too many for an int are a count beyond the bounds.
TimeReading readCount(const QString& text, int& value)
{
    // Zero is let through here, as it may be one part of a sum; parseTime rejects a signature
    // whose beats add up to zero.
    if (readInt(text, value))
        return value < 0 ? TimeReading::malformed : TimeReading::read;
    const QString digits = text.trimmed();
    // readInt has already failed, so text made of digits alone, such as "99999999999", is a number
    // too large rather than a mistake.
    const bool allDigits = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return allDigits ? TimeReading::beyondBounds : TimeReading::malformed;
}

// "3+2" is a bar of five beats.
TimeReading readBeats(const QString& text, int& beats)
{
    int sum = 0;
    bool beyondBounds = false;
    const QStringList parts = text.split(QLatin1Char('+'));
    for (const QString& part : parts) {
        int value = 0;
        const TimeReading reading = readCount(part, value);
        if (reading == TimeReading::malformed)
            return reading;
        // The value is tested on its own first, which keeps the addition after it from
        // overflowing. What does not fit is left out of the sum, and the loop goes on so that a
        // malformed later part is still found.
        if (reading == TimeReading::beyondBounds || value > MusicXMLLimits::maxBeats
            || sum + value > MusicXMLLimits::maxBeats)
            beyondBounds = true;
        else
            sum += value;
    }
    beats = sum;
    return beyondBounds ? TimeReading::beyondBounds : TimeReading::read;
}

// A composite signature lists several pairs (3/8 + 2/8 + 3/4): the bar holds them all, counted in the
// smallest beat among them (11/8). Malformed when a pair is missing its beat type or does not read.
TimeReading readCompositeTime(const QDomElement& time, int& beats, int& beatType)
{
    std::vector<std::pair<int, int>> pairs;
    bool beyondBounds = false;
    for (QDomElement child = time.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("beats")) {
            int value = 0;
            const TimeReading reading = readBeats(child.text(), value);
            if (reading == TimeReading::malformed)
                return reading;
            beyondBounds = beyondBounds || reading == TimeReading::beyondBounds;
            // A beat type of 0 marks a pair that still waits for its beat-type element.
            pairs.emplace_back(value, 0);
        } else if (child.tagName() == QLatin1String("beat-type")) {
            // A beat type needs a beats element before it that has none yet.
            if (pairs.empty() || pairs.back().second != 0)
                return TimeReading::malformed;
            const TimeReading reading = readCount(child.text(), pairs.back().second);
            if (reading == TimeReading::malformed)
                return reading;
            // Any value above the bound will do: it is positive, so the pair does not look
            // incomplete, and the check below reports it as beyond the bounds.
            if (reading == TimeReading::beyondBounds)
                pairs.back().second = MusicXMLLimits::maxBeatType + 1;
        }
    }
    if (pairs.empty())
        return TimeReading::malformed;
    // All pairs are checked before the bounds decide, so that a malformed signature is reported as
    // such even when another pair is too large.
    for (const auto& [count, type] : pairs) {
        if (type <= 0)
            return TimeReading::malformed;
        beyondBounds = beyondBounds || type > MusicXMLLimits::maxBeatType;
    }
    if (beyondBounds)
        return TimeReading::beyondBounds;
    int commonType = 1;
    for (const auto& [count, type] : pairs) {
        // Checked after each step, so that neither operand of the next lcm exceeds maxBeatType.
        commonType = std::lcm(commonType, type);
        if (commonType > MusicXMLLimits::maxBeatType)
            return TimeReading::beyondBounds;
    }
    long long total = 0;
    for (const auto& [count, type] : pairs) {
        // Each count is scaled to the common beat type: 3/8 + 2/8 + 3/4 has the common type 8 and
        // gives 3 * 1 + 2 * 1 + 3 * 2 = 11.
        total += static_cast<long long>(count) * (commonType / type);
        if (total > MusicXMLLimits::maxBeats)
            return TimeReading::beyondBounds;
    }
    beats = static_cast<int>(total);
    beatType = commonType;
    return TimeReading::read;
}

} // namespace

// Returns false only for a signature that is malformed or has no beats. One that is valid but
// cannot be held returns true, and the signature before it stays in force.
bool MusicXMLParser::D::parseTime(Context& context, const QDomElement& time)
{
    if (!time.firstChildElement(QStringLiteral("senza-misura")).isNull()) {
        Trace::warning("MusicXMLParser::D::parseTime # Senza misura, keeping %d/%d", context.beats, context.beatType);
        return true;
    }
    int beats = 0;
    int beatType = 0;
    const MusicalCharacter symbol = toTimeCharacter(time.attribute(QStringLiteral("symbol")).toUtf8().constData());
    const TimeReading reading = readCompositeTime(time, beats, beatType);
    if (reading == TimeReading::malformed) {
        Trace::debug("MusicXMLParser::D::parseTime # Failed");
        return false;
    }
    if (reading == TimeReading::beyondBounds) {
        Trace::warning("MusicXMLParser::D::parseTime # Skipping a signature of more than %d beats or a beat type "
                       "beyond %d, keeping %d/%d",
            MusicXMLLimits::maxBeats, MusicXMLLimits::maxBeatType, context.beats, context.beatType);
        return true;
    }
    if (beats <= 0 || beatType <= 0) {
        Trace::error("MusicXMLParser::D::parseTime # Invalid time signature %d/%d", beats, beatType);
        return false;
    }
    // A bar of 3/32, for example, would last one and a half sixteenths.
    if (!MusicXMLLimits::isHoldableTimeSignature(beats, beatType)) {
        Trace::warning("MusicXMLParser::D::parseTime # Skipping %d/%d, its bars are no whole number of sixteenths",
            beats, beatType);
        return true;
    }
    // Stored only once all checks have passed, so the warnings above can name the signature that
    // is kept.
    context.beats = beats;
    context.beatType = beatType;
    Trace::debug("MusicXMLParser::D::parseTime # Got %d/%d, symbol = %x", beats, beatType, unsigned(symbol));
    addEvent(context, std::make_shared<TimeSignatureSequenceEvent>(beats, beatType, symbol), false);
    return true;
}

bool MusicXMLParser::D::parseStaffDetails(Context& context, const QDomElement& staffDetails)
{
    int number = 1;
    const QString numberText = staffDetails.attribute(QStringLiteral("number"));
    // An unreadable number falls back to the first staff, as a missing one does.
    if (!numberText.isEmpty() && !readInt(numberText, number))
        number = 1;
    const int staff = number - 1;
    int lines = 0;
    // Staff details without a readable line count change nothing and are no error.
    if (!readInt(childText(staffDetails, QStringLiteral("staff-lines")), lines))
        return true;
    if (staff < 0 || staff >= MusicXMLLimits::maxStaves || lines < 0 || lines > MusicXMLLimits::maxStaffLines) {
        Trace::warning("MusicXMLParser::D::parseStaffDetails # Ignoring %d lines for staff %d", lines, number);
        return true;
    }
    // The line count is set per staff without a time, so a change in a later bar could not be
    // limited to the bars after it.
    if (context.measure != 0) {
        Trace::debug("MusicXMLParser::D::parseStaffDetails # Ignoring staff-lines instruction after first bar");
        return true;
    }
    context.track->metaData().setStaffLineCount(staff, lines);
    return true;
}

} // namespace Scorebase
