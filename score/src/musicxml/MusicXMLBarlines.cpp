#include "MusicXMLNumbers.h"
#include "MusicXMLParser_p.h"

#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/MusicalCharacter.h>
#include <Scorebase/RestSequenceEvent.h>

#include <Basalt/Trace.h>

#include <QHash>
#include <QSet>

#include <map>
#include <set>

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
    // An ending stop and the repeat it closes may stand in two barline elements of one measure.
    if (!ending.isNull())
        context.measureEndingNumber = number;
    else
        number = context.measureEndingNumber;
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
        int times = 2;
        if (readInt(repeat.attribute(QStringLiteral("times")), times) && times >= 1)
            context.pendingRepeatTimes = std::min(times, int(MusicXMLLimits::maxRepeatTimes));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The end of a measure

void MusicXMLParser::D::Context::addPlaceboRests()
{
    // As long as what the other staves hold, so that a short bar's rest does not reach past it.
    const float content = std::max(position, maxPosition) * 4.0f;
    const float barLength = content > 0.0f ? content : barSixteenths(measure);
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
        }
    }
}

void MusicXMLParser::D::Context::endMeasure()
{
    addPlaceboRests();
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
    if (!includeLatest) {
        // The ending the repeat closes is left out when a jump plays its bars again.
        const bool endingKnown = context.endingStartBar >= 0 && context.endingStartBar <= context.measure;
        for (int bar = endingKnown ? context.endingStartBar : context.measure; bar <= context.measure; ++bar) {
            if (size_t(bar) < context.documentMeasureOfBar.size() && context.documentMeasureOfBar[size_t(bar)] >= 0) {
                const size_t measure = size_t(context.documentMeasureOfBar[size_t(bar)]);
                if (context.leftOutOnRepeat.size() <= measure)
                    context.leftOutOnRepeat.resize(measure + 1, false);
                context.leftOutOnRepeat[measure] = true;
            }
        }
    }
    const bool written = writeOutRepeat(context, firstBar, includeLatest, context.pendingRepeatTimes);
    // A repeat inside an ending belongs to that ending; after one outside, a later backward repeat
    // without a forward one goes back to the bar behind it.
    if (!context.endingOpen)
        context.defaultRepeatStart = context.measure + 1;
    return written;
}

bool MusicXMLParser::D::writeOutRepeat(Context& context, int firstBar, bool includeLatest, int times)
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
    // Without an ending, a repeat played n times in all adds n - 1 copies; one closed by an
    // ending adds one, the next ending following.
    const int copies = includeLatest ? std::max(times - 1, 1) : 1;
    for (int copy = 0; copy < copies; ++copy) {
        if (!cloneBars(context, firstBar, lastBar))
            return false;
    }
    return true;
}

bool MusicXMLParser::D::cloneBars(Context& context, int firstBar, int lastBar)
{
    if (!ensureMeasures(context)) {
        Trace::error("MusicXMLParser::D::cloneEventsFromRepeat # No bars to repeat");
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
    std::vector<float>& contents = context.barContents;
    std::vector<int>& measures = context.documentMeasureOfBar;
    contents.resize(size_t(firstBar + shift), 0.0f);
    measures.resize(size_t(firstBar + shift), -1);
    for (int bar = firstBar; bar <= lastBar; ++bar) {
        const float content = contents[size_t(bar)];
        contents.push_back(content);
        const int measure = measures[size_t(bar)];
        measures.push_back(measure);
        if (measure >= 0 && size_t(measure) < context.latestBarOfMeasure.size())
            context.latestBarOfMeasure[size_t(measure)] = bar + shift;
    }
    Trace::debug("MusicXMLParser::D::cloneEventsFromRepeat # Cloning bars %d to %d", firstBar, lastBar);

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

// ---------------------------------------------------------------------------------------------------
// Jumps

void MusicXMLParser::D::recordDocumentMeasure(Context& context)
{
    if (context.measure < 0 || context.documentMeasure < 0)
        return;
    std::vector<int>& measures = context.documentMeasureOfBar;
    if (measures.size() <= size_t(context.measure))
        measures.resize(size_t(context.measure) + 1, -1);
    measures[size_t(context.measure)] = context.documentMeasure;
    std::vector<int>& latest = context.latestBarOfMeasure;
    if (latest.size() <= size_t(context.documentMeasure))
        latest.resize(size_t(context.documentMeasure) + 1, -1);
    latest[size_t(context.documentMeasure)] = context.measure;
}

namespace {

// The sound elements of a measure: its own and those of its directions.
template <typename Visit>
void forEachSound(const QDomElement& measure, Visit visit)
{
    for (QDomElement child = measure.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("sound")) {
            visit(child);
        } else if (child.tagName() == QLatin1String("direction")) {
            for (QDomElement sound = child.firstChildElement(QStringLiteral("sound")); !sound.isNull();
                 sound = sound.nextSiblingElement(QStringLiteral("sound")))
                visit(sound);
        }
    }
}

bool isYes(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("no");
}

} // namespace

void MusicXMLParser::D::collectJumpMarks(const QDomElement& root)
{
    jumpMarks = JumpMarks();
    std::set<int> fines;
    std::set<std::pair<int, QString>> toCodas;
    std::set<std::pair<int, QString>> codas;
    std::map<int, QString> jumps;
    for (QDomElement part = root.firstChildElement(QStringLiteral("part")); !part.isNull();
         part = part.nextSiblingElement(QStringLiteral("part"))) {
        int here = -1;
        for (QDomElement measure = part.firstChildElement(); !measure.isNull();
             measure = measure.nextSiblingElement()) {
            if (measure.tagName() != QLatin1String("measure"))
                continue;
            ++here;
            forEachSound(measure, [&](const QDomElement& sound) {
                if (sound.hasAttribute(QStringLiteral("segno"))
                    && !jumpMarks.segnos.contains(sound.attribute(QStringLiteral("segno"))))
                    jumpMarks.segnos.insert(sound.attribute(QStringLiteral("segno")), here);
                if (sound.hasAttribute(QStringLiteral("tocoda")))
                    toCodas.emplace(here, sound.attribute(QStringLiteral("tocoda")));
                if (sound.hasAttribute(QStringLiteral("coda")))
                    codas.emplace(here, sound.attribute(QStringLiteral("coda")));
                if (isYes(sound.attribute(QStringLiteral("fine"))))
                    fines.insert(here);
                // A mark of "no" is written but not played.
                if (isYes(sound.attribute(QStringLiteral("dacapo"))))
                    jumps.emplace(here, QStringLiteral(" "));
                const QString segno = sound.attribute(QStringLiteral("dalsegno"));
                if (isYes(segno))
                    jumps.emplace(here, segno);
            });
        }
    }
    jumpMarks.fines.assign(fines.begin(), fines.end());
    jumpMarks.toCodas.assign(toCodas.begin(), toCodas.end());
    jumpMarks.codas.assign(codas.begin(), codas.end());
    jumpMarks.jumps.assign(jumps.begin(), jumps.end());
}

void MusicXMLParser::D::readJumpMarks(Context& context)
{
    for (const auto& [measure, target] : jumpMarks.jumps) {
        if (measure == context.documentMeasure)
            context.pendingJump = target;
    }
}

bool MusicXMLParser::D::skipsMeasure(Context& context)
{
    if (context.skipping == Context::Skipping::none)
        return false;
    if (context.skipping == Context::Skipping::untilCoda) {
        const bool coda = std::any_of(jumpMarks.codas.begin(), jumpMarks.codas.end(), [&](const auto& mark) {
            return mark.first == context.documentMeasure && mark.second == context.skipUntilCoda;
        });
        if (coda) {
            context.skipping = Context::Skipping::none;
            return false;
        }
    }
    Trace::debug("MusicXMLParser::D::parseMeasure # Measure %d is not played after the jump", context.documentMeasure);
    return true;
}

void MusicXMLParser::D::writeOutJump(Context& context)
{
    const QString target = context.pendingJump;
    context.pendingJump.clear();
    const int here = context.documentMeasure;
    if (context.jumpsRefused || context.repeatsRefused || context.jumpsTaken >= MusicXMLLimits::maxJumps) {
        // Said once; the later jumps of the part are left out as well.
        if (!context.jumpsRefused)
            Trace::warning(
                "MusicXMLParser::D::writeOutJump # Not taking the jump in measure %d, nor any later one", here + 1);
        context.jumpsRefused = true;
        return;
    }
    context.jumpsTaken += 1;
    int from = 0;
    if (target != QLatin1String(" ")) {
        const auto segno = jumpMarks.segnos.constFind(target);
        // A segno written after the jump, or not at all, is a mistake: the jump goes nowhere.
        if (segno == jumpMarks.segnos.constEnd() || segno.value() > here) {
            Trace::warning("MusicXMLParser::D::writeOutJump # No segno \"%s\" before measure %d",
                target.toUtf8().constData(), here + 1);
            return;
        }
        from = segno.value();
    }
    // The pass ends at the first fine or to-coda mark from where it starts, else where the jump is.
    int to = here;
    Context::Skipping after = Context::Skipping::none;
    QString coda;
    for (int fine : jumpMarks.fines) {
        if (fine >= from && fine <= to) {
            to = fine;
            after = Context::Skipping::toEnd;
        }
    }
    for (const auto& [measure, name] : jumpMarks.toCodas) {
        if (measure >= from && measure < to) {
            to = measure;
            after = Context::Skipping::untilCoda;
            coda = name;
        }
    }
    // Each measure once, in its latest copy, leaving out first endings: repeats are not played
    // again after a jump.
    std::vector<int> bars;
    for (int measure = from; measure <= to; ++measure) {
        if (size_t(measure) < context.leftOutOnRepeat.size() && context.leftOutOnRepeat[size_t(measure)])
            continue;
        if (size_t(measure) < context.latestBarOfMeasure.size() && context.latestBarOfMeasure[size_t(measure)] >= 0)
            bars.push_back(context.latestBarOfMeasure[size_t(measure)]);
    }
    Trace::debug("MusicXMLParser::D::writeOutJump # Playing measures %d to %d again", from + 1, to + 1);
    size_t run = 0;
    while (run < bars.size()) {
        size_t end = run;
        while (end + 1 < bars.size() && bars[end + 1] == bars[end] + 1)
            ++end;
        if (!cloneBars(context, bars[run], bars[end]))
            return;
        run = end + 1;
    }
    context.skipping = after;
    context.skipUntilCoda = coda;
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
    for (const auto& part : parts) {
        for (const auto& event : part->eventsRef()) {
            if (event->asKeySignatureEvent())
                keyTimes.push_back(event->beginTime());
        }
    }
    if (keyTimes.empty())
        return;
    std::sort(keyTimes.begin(), keyTimes.end());
    for (const auto& part : parts) {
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
