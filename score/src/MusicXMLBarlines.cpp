#include "MusicXMLNumbers.h"
#include "MusicXMLParser_p.h"

#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/RestSequenceEvent.h>

#include <Basalt/Trace.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <unordered_map>

using Basalt::Trace;

namespace Scorebase {

bool MusicXMLParser::D::parseBarline(Context& context, const QDomElement& barline)
{
    const QDomElement ending = barline.firstChildElement(QStringLiteral("ending"));
    const QString numberText
        = ending.isNull() ? QStringLiteral("-1") : ending.attribute(QStringLiteral("number"), QStringLiteral("-1"));
    int number = 0;
    if (!readInt(numberText, number))
        number = 0;
    if (!ending.isNull()) {
        // Where an ending begins is kept, so that a first ending of several bars is left out of
        // the repeat as a whole.
        const QString type = ending.attribute(QStringLiteral("type"));
        if (type == QLatin1String("start")) {
            context.endingStartBar = context.measure;
            context.endingOpen = true;
        } else if (type == QLatin1String("stop") || type == QLatin1String("discontinue")) {
            context.endingOpen = false;
        }
    }

    const QDomElement repeat = barline.firstChildElement(QStringLiteral("repeat"));
    if (repeat.isNull())
        return true;
    Trace::debug(
        "MusicXMLParser::D::parseBarline # ending.number = %s (%d)", numberText.toUtf8().constData(), number - 1);
    const QString direction = repeat.attribute(QStringLiteral("direction"));
    if (direction == QLatin1String("forward")) {
        const bool atEnd = barline.attribute(QStringLiteral("location")) == QLatin1String("right");
        if (context.repeatStarts.size() >= MusicXMLLimits::maxOpenRepeats)
            context.repeatStarts.erase(context.repeatStarts.begin());
        context.repeatStarts.push_back(atEnd ? context.measure + 1 : context.measure);
    } else if (direction == QLatin1String("backward")) {
        context.pendingRepeat = number - 1 < 0 ? 1 : 2;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The end of a measure

namespace {

// The events that begin in the bar: the track is ordered by begin time.
std::vector<std::shared_ptr<SequenceTrack::Event>> eventsOfBar(const SequenceTrack& track, int bar)
{
    const auto& events = track.eventsRef();
    const auto first = std::lower_bound(events.begin(), events.end(), bar,
        [](const std::shared_ptr<SequenceTrack::Event>& event, int value) { return event->beginTime().bar < value; });
    auto last = first;
    while (last != events.end() && (*last)->beginTime().bar == bar)
        ++last;
    return {first, last};
}

} // namespace

void MusicXMLParser::D::Context::addPlaceboRestsAndShift(
    const std::vector<std::shared_ptr<SequenceTrack::Event>>& events)
{
    const float barLength = barSixteenths(measure);
    for (size_t staff = 0; staff < staffNoteCounts.size(); ++staff) {
        if (staffNoteCounts[staff] == 0) {
            Trace::debug("MusicXMLParser::D::Context::endMeasure # Adding a placebo rest on staff %d", int(staff));
            NoteVisual visual;
            visual.staff = int(staff);
            visual.shape = NoteVisual::restShape | NoteVisual::ShapeWhole;
            auto rest = std::make_shared<RestSequenceEvent>(visual);
            rest->setBeginTime(SongTime(measure, 0.0f));
            rest->setDurationSixteenths(barLength);
            track->addSequenceEvent(rest);
            continue;
        }
        // Content that ends early is pushed against the closing bar line. What a forward moved
        // over counts as content: such a measure keeps its notes where they are.
        float room = barLength - maxPosition * 4.0f;
        bool anyNote = false;
        for (const auto& event : events) {
            if (!event->asNoteEvent() && !event->asRestEvent())
                continue;
            anyNote = true;
            room = std::min(room, barLength - (event->beginTime().sixteenth + event->durationSixteenths()));
        }
        if (!anyNote || room <= 0.001f)
            continue;
        Trace::debug("MusicXMLParser::D::Context::endMeasure # Shifting events right by %.2f sixteenths", double(room));
        for (const auto& event : events) {
            if (!event->asNoteEvent() && !event->asRestEvent())
                continue;
            SongTime begin = event->beginTime();
            begin.sixteenth += room;
            event->setBeginTime(begin);
        }
        maxPosition += room / 4.0f;
    }
}

void MusicXMLParser::D::Context::endMeasure()
{
    const auto events = eventsOfBar(*track, measure);
    addPlaceboRestsAndShift(events);
    std::fill(staffNoteCounts.begin(), staffNoteCounts.end(), 0);
    std::vector<PendingFingering> carried = attachFingerings();
    attachPendingTechnique();
    fingeringCount = 0;
    noteEntries.clear();
    for (const PendingFingering& fingering : carried) {
        if (fingeringCount >= MusicXMLLimits::pendingFingeringSlots)
            break;
        fingerings[size_t(fingeringCount)] = fingering;
        fingeringCount += 1;
    }
}

// ---------------------------------------------------------------------------------------------------
// Repeats

bool MusicXMLParser::D::cloneEventsFromRepeat(Context& context, bool includeLatest)
{
    int firstBar = context.defaultRepeatStart;
    if (!context.repeatStarts.empty()) {
        firstBar = context.repeatStarts.back();
        context.repeatStarts.pop_back();
    }
    const bool written = writeOutRepeat(context, firstBar, includeLatest);
    // A repeat inside an ending belongs to that ending; after one outside, a later backward repeat
    // without a forward one goes back to the bar behind it.
    if (!context.endingOpen)
        context.defaultRepeatStart = context.measure + 1;
    return written;
}

bool MusicXMLParser::D::writeOutRepeat(Context& context, int firstBar, bool includeLatest)
{
    // The bars of the document up to this measure must all exist before copies go behind them.
    if (!ensureMeasures(context)) {
        Trace::error("MusicXMLParser::D::cloneEventsFromRepeat # No bars to repeat");
        return false;
    }
    firstBar = std::clamp(firstBar, 0, context.measure);
    int lastBar = context.measure;
    if (!includeLatest) {
        // Leave out the ending the repeat closes: from where it began, or this measure alone.
        const bool endingKnown = context.endingStartBar > firstBar && context.endingStartBar <= context.measure;
        lastBar = (endingKnown ? context.endingStartBar : context.measure) - 1;
        context.endingStartBar = -1;
    }
    if (lastBar < firstBar) {
        Trace::warning("MusicXMLParser::D::cloneEventsFromRepeat # Nothing to repeat before the ending in bar %d",
            context.measure);
        return false;
    }

    if (context.repeatsRefused) {
        Trace::debug("MusicXMLParser::D::cloneEventsFromRepeat # Not repeating bars %d to %d: the part is at its bound",
            firstBar, lastBar);
        return false;
    }
    // Only what is repeated is looked at, so that a repeat costs what it copies, however long the
    // part has grown.
    const auto& events = context.track->eventsRef();
    const auto barBefore
        = [](const std::shared_ptr<SequenceTrack::Event>& event, int bar) { return event->beginTime().bar < bar; };
    const auto first = std::lower_bound(events.begin(), events.end(), firstBar, barBefore);
    const auto last = std::lower_bound(first, events.end(), lastBar + 1, barBefore);
    const size_t repeatedCount = size_t(last - first);
    if (repeatedCount == 0) {
        Trace::error("MusicXMLParser::D::cloneEventsFromRepeat # Empty events vector");
        return false;
    }

    const size_t barsAfter = context.timing->measureCount() + size_t(lastBar - firstBar + 1);
    if (barsAfter > MusicXMLLimits::maxRepeatedBars
        || context.track->sequenceEventCount() + repeatedCount > MusicXMLLimits::maxRepeatedEvents) {
        // Only input made to multiply the part gets here: its later repeats are left out as well.
        context.repeatsRefused = true;
        Trace::warning("MusicXMLParser::D::cloneEventsFromRepeat # Not repeating bars %d to %d: the part would "
                       "grow beyond %zu bars or %zu events; later repeats of the part are not written out either",
            firstBar, lastBar, MusicXMLLimits::maxRepeatedBars, MusicXMLLimits::maxRepeatedEvents);
        return false;
    }
    // A copy of the range, as the clones go into the same list.
    const std::vector<std::shared_ptr<SequenceTrack::Event>> repeated(first, last);

    const int shift = int(context.timing->measureCount()) - firstBar;
    if (!context.timing->repeatBars(firstBar, lastBar)) {
        context.repeatsRefused = true; // traced; the bars would not fit in the beat list
        return false;
    }
    Trace::debug("MusicXMLParser::D::cloneEventsFromRepeat # Cloning bars %d to %d (%s latest measure)", firstBar,
        lastBar, includeLatest ? "including" : "excluding");

    // The first repeated bar needs the bar line that separates it from the bar before it; the
    // start of the song has none of its own.
    const bool hasBarline = std::any_of(repeated.begin(), repeated.end(), [firstBar](const auto& event) {
        const LinearVisualSequenceEvent* visual = event->asLinearVisualEvent();
        return visual && event->beginTime() == SongTime(firstBar, 0.0f) && isBarLineOrRepeat(visual->symbol());
    });
    if (!hasBarline) {
        auto barline = std::make_shared<LinearVisualSequenceEvent>(CharBarlineSingle, 0);
        barline->setBeginTime(SongTime(firstBar + shift, 0.0f));
        context.track->addSequenceEvent(barline);
    }

    std::unordered_map<uint64_t, uint64_t> cloneIds;
    for (const auto& event : repeated) {
        std::shared_ptr<SequenceTrack::Event> clone = event->clone();
        SongTime begin = clone->beginTime();
        begin.bar += shift;
        clone->setBeginTime(begin);
        clone->setId(EventId(0));
        if (NoteSequenceEvent* note = clone->asNoteEvent(); note && note->visual().chordBaseId != 0) {
            const auto base = cloneIds.find(note->visual().chordBaseId);
            note->visual().chordBaseId = base != cloneIds.end() ? base->second : 0;
        }
        context.track->addSequenceEvent(clone);
        cloneIds[event->id().value()] = clone->id().value();
    }
    repeatClefs(context, firstBar, lastBar, shift);

    context.measure = lastBar + shift;
    Trace::debug("MusicXMLParser::D::cloneEventsFromRepeat # currentMeasure = %d", context.measure);
    return true;
}

void MusicXMLParser::D::repeatClefs(Context& context, int firstBar, int lastBar, int shift)
{
    // Notes are placed on the staff by the clef in force, so the copies take the clefs of the
    // bars they copy.
    SequenceTrack::MetaData& metaData = context.track->metaData();
    const SongTime copyStart(firstBar + shift, 0.0f);
    for (int staff = 0; staff < metaData.staffCount(); ++staff) {
        SequenceTrack::MetaData::StaffInfo* info = metaData.ensureStaff(staff);
        if (!info || info->clefs.isEmpty())
            continue;
        // The clefs of the repeated bars are found by lookup and taken before any copy goes in:
        // a copy of the whole map would cost every repeat as much as the part has clefs.
        QMap<SongTime, SequenceTrack::MetaData::ClefItem>& clefs = info->clefs;
        auto inForce = clefs.upperBound(SongTime(firstBar, 0.0f));
        if (inForce != clefs.begin())
            --inForce;
        const SequenceTrack::MetaData::ClefItem clefInForce = inForce.value();
        std::vector<std::pair<SongTime, SequenceTrack::MetaData::ClefItem>> moved;
        for (auto it = clefs.lowerBound(SongTime(firstBar, -std::numeric_limits<float>::infinity()));
             it != clefs.end() && it.key().bar <= lastBar; ++it)
            moved.emplace_back(SongTime(it.key().bar + shift, it.key().sixteenth), it.value());
        if (!clefs.contains(copyStart))
            clefs.insert(copyStart, clefInForce);
        for (const auto& [time, clef] : moved)
            clefs.insert(time, clef);
    }
}

void MusicXMLParser::D::markKeyChangeBarlines()
{
    // A key that changes at a bar line makes it a double bar line, in every part.
    std::vector<SongTime> keyTimes;
    for (const auto& part : m_parts) {
        for (const auto& event : part->eventsRef()) {
            if (event->asKeySignatureEvent())
                keyTimes.push_back(event->beginTime());
        }
    }
    if (keyTimes.empty())
        return;
    std::sort(keyTimes.begin(), keyTimes.end());
    for (const auto& part : m_parts) {
        for (const auto& event : part->eventsRef()) {
            LinearVisualSequenceEvent* barline = event->asLinearVisualEvent();
            if (!barline || barline->symbol() != CharBarlineSingle)
                continue;
            if (std::binary_search(keyTimes.begin(), keyTimes.end(), event->beginTime()))
                barline->setSymbol(CharBarlineDouble);
        }
    }
}

} // namespace Scorebase
