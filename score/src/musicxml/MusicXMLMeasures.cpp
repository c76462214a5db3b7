/*
 * Turns the children of a measure element into events on the part's track and keeps the clock that
 * places them. parseMeasure resets the per-bar state, hands the children to their handlers in
 * document order, and only then records the bar's length and deals with a pending repeat or jump.
 * The handlers share the Context: they move position, counted in quarters from the start of the
 * bar, and addEvent stamps events with it. fitBarsToContent later corrects the signatures from the
 * longest recorded content of each bar, so it has to run after the parts are read.
 */
#include "MusicXMLNumbers.h"
#include "MusicXMLParser_p.h"

#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/TimeSignature.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>

using Basalt::Trace;

namespace Scorebase {

MusicXMLParser::D::Context::Context(const Params& readerParams)
    : velocity(Toneforge::volumeToVelocity(Toneforge::VolumeMf))
    , params(readerParams)
    , track(std::make_shared<SequenceTrack>())
    , timing(std::make_shared<SongTimeStructure>())
{
    setStaffCount(1);
}

void MusicXMLParser::D::Context::setStaffCount(int count)
{
    // The clamp runs before the cast, so a zero or negative count gives one staff instead of a
    // huge size. Counts gathered so far are reset to zero.
    staffNoteCounts.assign(size_t(std::clamp(count, 1, MusicXMLLimits::maxStaves)), 0);
}

float MusicXMLParser::D::Context::barSixteenths(int bar) const
{
    // A bar already in timing answers with its own signature. A negative bar, or one not yet
    // appended, is measured by the signature now in force, so 3/4 gives 12 sixteenths.
    if (bar >= 0 && size_t(bar) < timing->measureCount())
        return float(timing->timeSignature(size_t(bar)).sixteenths());
    return float(TimeSignature(beats, beatType).sixteenths());
}

void MusicXMLParser::D::Context::startMeasure(const QDomElement& measureElement)
{
    for (QDomElement print = measureElement.firstChildElement(QStringLiteral("print")); !print.isNull();
         print = print.nextSiblingElement(QStringLiteral("print"))) {
        // Fingerings carried over from the end of the previous measure belong to the previous line.
        if (print.attribute(QStringLiteral("new-system")) == QLatin1String("yes")
            || print.attribute(QStringLiteral("new-page")) == QLatin1String("yes"))
            fingeringCount = 0;
    }
    // Bars count from zero, and the number is the index into timing and barContents, so it has to
    // advance before anything of the bar is stored.
    measure += 1;
    position = 0.0f;
    // Without this reset a long bar would lend its length to the shorter bars after it.
    maxPosition = 0.0f;
    backupCount = 0;
    pendingRepeat = 0;
    pendingRepeatTimes = 2;
    measureEndingNumber = -1;
}

bool MusicXMLParser::D::parseMeasure(Context& context, const QDomElement& measure)
{
    Trace::debug("MusicXMLParser::D::parseMeasure");
    // Skipped measures are counted here too, so this number can run ahead of measure, which
    // advances only for measures that are read.
    context.documentMeasure += 1;
    if (skipsMeasure(context))
        return true;
    context.startMeasure(measure);
    readJumpMarks(context);

    // The line between two bars stands at position zero of the later one, so the first bar gets
    // none. The index relies on the event just added being the last of the track.
    if (context.measure > 0) {
        addEvent(context, std::make_shared<LinearVisualSequenceEvent>(CharBarlineSingle, 0), false);
        context.barlineIndex = int(context.track->sequenceEventCount()) - 1;
    }
    double width = 0.0;
    // Clamping before the cast keeps a huge written width within int. A missing or unreadable
    // width becomes 0, and attachFingerings then carries no fingering into the next bar.
    context.measureWidth
        = readNumber(measure.attribute(QStringLiteral("width")), width) ? int(std::clamp(width, -1.0e6, 1.0e6)) : 0;

    bool result = true;
    for (QDomElement element = measure.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        const QString tag = element.tagName();
        bool ok = true;
        if (tag == QLatin1String("note"))
            ok = parseNote(context, element);
        else if (tag == QLatin1String("attributes"))
            ok = parseAttributes(context, element);
        else if (tag == QLatin1String("direction"))
            ok = parseDirection(context, element);
        else if (tag == QLatin1String("forward"))
            ok = parseForward(context, element);
        else if (tag == QLatin1String("backup"))
            ok = parseBackup(context, element);
        else if (tag == QLatin1String("barline"))
            ok = parseBarline(context, element);
        else if (Trace::isDebugOutputEnabled())
            Trace::debug("MusicXMLParser::D::parseMeasure # At %s, unprocessed tag %s",
                context.currentTime().toString().c_str(), tag.toUtf8().constData());
        // The elements after a failed one are still read; the result only tells the caller that
        // something in the bar failed.
        if (!ok) {
            Trace::error("MusicXMLParser::D::parseMeasure # Measure %d, failed in tag <%s>", context.measure,
                tag.toUtf8().constData());
            result = false;
        }
    }

    recordBarContent(context);
    context.endMeasure();
    recordDocumentMeasure(context);
    // A repeat is carried out only here, once every element of the bar has been read.
    if (context.pendingRepeat != 0) {
        cloneEventsFromRepeat(context, context.pendingRepeat == 1);
        context.pendingRepeat = 0;
    }
    if (!context.pendingJump.isEmpty())
        writeOutJump(context);
    return result;
}

void MusicXMLParser::D::recordBarContent(Context& context)
{
    // A pickup, a bar split by a repeat or one written short or overfull lasts as long as what it
    // holds; the bars are fitted once every part is read.
    const float content = std::max(context.position, context.maxPosition) * 4.0f;
    // A bar without content records nothing and so keeps its written signature. ensureMeasures
    // makes measure a valid index into timing, and the resize below does the same for contents.
    if (content <= 0.0f || !ensureMeasures(context))
        return;
    std::vector<float>& contents = context.barContents;
    if (contents.size() < context.timing->measureCount())
        contents.resize(context.timing->measureCount(), 0.0f);
    float& bar = contents[size_t(context.measure)];
    bar = std::max(bar, content);
}

namespace {

// The signature of a bar of the given length in the written signature's beat, or in a shorter one
// where the length is not a whole number of its beats.
bool fittedSignature(int sixteenths, const TimeSignature& written, TimeSignature& fitted)
{
    // With 4/4 written and 14 sixteenths held, a beat type of 4 leaves 56 % 16 = 8, so the loop
    // goes on to 8, where 112 / 16 gives 7/8. Starting at 1 or more keeps the doubling from
    // standing still at zero.
    for (int beatType = std::max(written.beatValue(), 1); beatType <= MusicXMLLimits::maxBeatType; beatType *= 2) {
        if ((sixteenths * beatType) % 16 != 0)
            continue;
        const int beats = sixteenths * beatType / 16;
        if (beats > 0 && beats <= MusicXMLLimits::maxBeats
            && MusicXMLLimits::isHoldableTimeSignature(beats, beatType)) {
            fitted = TimeSignature(beats, beatType);
            return true;
        }
    }
    // Reached when neither the written beat nor a shorter one fits, for example because there
    // would be more than maxBeats of them. Longer beats need a smaller count: 64 sixteenths are 16
    // quarters, 8 halves or 4 whole notes.
    for (int beatType : {4, 2, 1}) {
        const int beats = sixteenths * beatType / 16;
        if ((sixteenths * beatType) % 16 == 0 && beats > 0 && beats <= MusicXMLLimits::maxBeats) {
            fitted = TimeSignature(beats, beatType);
            return true;
        }
    }
    return false;
}

} // namespace

void MusicXMLParser::D::fitBarsToContent()
{
    if (!timing)
        return;
    for (size_t bar = 0; bar < timing->measureCount(); ++bar) {
        float longest = 0.0f;
        // The lists can differ in length, so each is checked before it is indexed.
        for (const std::vector<float>& contents : barContents) {
            if (bar < contents.size())
                longest = std::max(longest, contents[bar]);
        }
        // Tuplets that do not add up exactly still fill their bar; a bar holds whole sixteenths.
        const int sixteenths = int(std::ceil(longest - 0.01f));
        // Lengths of 11.996 and 12.004 both give 12, since ceil sees 11.986 and 11.994, while 12.5
        // gives 13.
        const TimeSignature written = timing->timeSignature(bar);
        if (sixteenths <= 0 || sixteenths == written.sixteenths())
            continue;
        TimeSignature fitted;
        if (!fittedSignature(sixteenths, written, fitted)) {
            Trace::warning("MusicXMLParser::D::fitBarsToContent # Bar %zu of %d sixteenths is kept at %s", bar,
                sixteenths, written.toString().c_str());
            continue;
        }
        Trace::debug("MusicXMLParser::D::fitBarsToContent # Bar %zu lasts %d sixteenths", bar, sixteenths);
        timing->timeSignature(bar) = fitted;
    }
}

void MusicXMLParser::D::advance(Context& context, double units)
{
    // With 480 divisions to the quarter, 240 units move position by 0.5.
    context.position += float(units / context.divisions);
    if (context.position < 0.0f) {
        // Rounding can leave a backup to the bar start slightly below zero. That is corrected
        // silently, and only a larger overshoot is reported.
        if (context.position < -0.001f)
            Trace::warning("MusicXMLParser::D::advance # Correcting invalid movement to %f", double(context.position));
        context.position = 0.0f;
    }
    // A backup lowers position but not maxPosition, so recordBarContent still sees the furthest
    // point reached when the last voice ends early.
    context.maxPosition = std::max(context.maxPosition, context.position);
    if (Trace::isDebugOutputEnabled())
        Trace::debug("MusicXMLParser::D::advance # Moved %g to %s", units, context.currentTime().toString().c_str());
}

namespace {

// A duration of forward or backup: a positive number of divisions that stays within reason.
bool readMovement(const QDomElement& element, double divisions, double& duration)
{
    // The caller chooses the direction, so a duration that is not positive is refused; a negative
    // one would turn a backup into a step forwards.
    if (!readNumber(childText(element, QStringLiteral("duration")), duration) || duration <= 0.0)
        return false;
    return duration / divisions <= MusicXMLLimits::maxQuarters;
}

} // namespace

bool MusicXMLParser::D::parseBackup(Context& context, const QDomElement& backup)
{
    double duration = 0.0;
    if (!readMovement(backup, context.divisions, duration))
        return false;
    const SongTime from = context.currentTime();
    advance(context, -duration);
    context.backupCount += 1;
    if (Trace::isDebugOutputEnabled())
        Trace::debug("MusicXMLParser::D::parseBackup # backed up to %s, by %g, from %s",
            context.currentTime().toString().c_str(), duration, from.toString().c_str());
    return true;
}

bool MusicXMLParser::D::parseForward(Context& context, const QDomElement& forward)
{
    double duration = 0.0;
    if (!readMovement(forward, context.divisions, duration))
        return false;
    advance(context, duration);
    return true;
}

bool MusicXMLParser::D::ensureMeasures(Context& context)
{
    if (context.measure < 0)
        return false;
    // Fills timing up to and including the current bar, so earlier bars that have no signature yet
    // get the one now in force.
    while (context.timing->measureCount() <= size_t(context.measure)) {
        if (!MusicXMLLimits::isHoldableTimeSignature(context.beats, context.beatType)) {
            Trace::error("MusicXMLParser::D::ensureMeasures # Invalid time signature");
            return false;
        }
        if (!context.timing->appendTimeSignature(TimeSignature(context.beats, context.beatType)))
            return false;
    }
    return true;
}

void MusicXMLParser::D::addEvent(Context& context, const std::shared_ptr<SequenceTrack::Event>& event, bool atChordTime)
{
    event->setBeginTime(atChordTime ? context.chordTime : context.currentTime());
    context.track->addSequenceEvent(event);
}

} // namespace Scorebase
