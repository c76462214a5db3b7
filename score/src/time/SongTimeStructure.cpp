/*
 * Keeps a song's bars, tempo sections and fermatas, and flattens them into a beat list with one
 * entry per sixteenth, each with its tempo and start in seconds. Conversions between song time,
 * sixteenths and seconds, and playback through start and forward, read that list. Most edits
 * change only the bars, sections or fermatas, so rebuildBeatList must run before the list reflects
 * them; start runs it itself. Sections stay sorted by time, and fermatas are expected in ascending
 * order. Cursors remember the last place looked up, so several lookups change state and are not
 * const.
 */
#include "SongTimeStructure_p.h"
#include "Truncation.h"

#include <Basalt/Trace.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Scorebase {

using Basalt::Trace;

namespace {

// Quarter notes per beat of the units 1 to 6.
constexpr float quartersPerBeat[] = {1.0f, 2.0f, 3.0f, 1.0f, 1.5f, 0.5f, 0.75f};

// One entry per sixteenth: 6/8 gives 6 * 16 / 8 = 12. The product is taken in 64 bits so that
// large beats cannot overflow it, and a signature without positive numbers counts as no entries
// instead of dividing by zero.
int entriesPerBar(const TimeSignature& signature)
{
    if (signature.beats() <= 0 || signature.beatValue() <= 0)
        return 0;
    return int(int64_t(signature.beats()) * 16 / signature.beatValue());
}

bool isRamp(const SongTimeStructure::SectionTempo& section)
{
    return section.type != SongTimeStructure::TempoConstant;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// SectionTempo and Fermata

SongTimeStructure::SectionTempo::SectionTempo() = default;

SongTimeStructure::SectionTempo::SectionTempo(const SongTime& time, float value)
    : time(time)
    , value(value)
{ }

// The value -1 is only a placeholder. For a section that resumes a tempo, resolveSections replaces
// it; for a ramp the walk works out the tempo from the neighbours.
SongTimeStructure::SectionTempo::SectionTempo(const SongTime& time, TempoType type, bool resumesTempo)
    : time(time)
    , value(-1.0f)
    , type(type)
    , resumesTempo(resumesTempo)
{ }

bool SongTimeStructure::SectionTempo::isGood() const
{
    return isValidBeatUnit(beatUnit);
}

float SongTimeStructure::SectionTempo::quartersPerMinute() const
{
    if (!isGood()) {
        Trace::error("SongTimeStructure::SectionTempo::quartersPerMinute Invalid beatUnit %d", int(beatUnit));
        return value;
    }
    return value * quartersPerBeat[beatUnit];
}

// Only time and value count; beat unit, type and resumesTempo are not compared, and the comparison
// of whole structures inherits this.
bool SongTimeStructure::SectionTempo::operator==(const SectionTempo& other) const
{
    return time == other.time && value == other.value;
}

SongTimeStructure::Fermata::Fermata(const SongTime& begin, const SongTime& end, float factor)
    : begin(begin)
    , end(end)
    , factor(factor)
{ }

// The nudge lets a position exactly at the begin count as inside, while one at the end stays
// outside. For a fermata over sixteenths 4 to 8, 4 becomes 4.01 and is in, 8 becomes 8.01 and is
// out.
bool SongTimeStructure::Fermata::contains(const SongTime& t) const
{
    const SongTime nudged(t.bar, t.sixteenth + 0.01f);
    return begin < nudged && nudged < end;
}

// The type test refuses numbers above the last enumerator, and the bar limit applies only upwards.
bool SongTimeStructure::D::isAcceptableSection(const SectionTempo& section)
{
    if (!section.isGood() || section.type > TempoRitardando || section.time.bar > SongTime::maxBar)
        return false;
    // Ramps and returns take their tempo from their neighbours: only a constant tempo of its own counts.
    if (section.type == TempoConstant && !section.resumesTempo)
        return std::isfinite(section.value) && section.value > 0.0f;
    return true;
}

bool SongTimeStructure::D::isAcceptableFactor(float factor)
{
    return std::isfinite(factor) && factor > 0.0f;
}

// ---------------------------------------------------------------------------------------------------
// Construction and state

SongTimeStructure::SongTimeStructure()
    : d(std::make_unique<D>())
{ }

// Copies the whole private state, including cursors, beat list and playback position, so the two
// structures are independent afterwards.
SongTimeStructure::SongTimeStructure(const SongTimeStructure& other)
    : d(std::make_unique<D>(*other.d))
{ }

SongTimeStructure& SongTimeStructure::operator=(const SongTimeStructure& other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

SongTimeStructure::~SongTimeStructure() = default;

std::shared_ptr<SongTimeStructure> SongTimeStructure::clone() const
{
    return std::make_shared<SongTimeStructure>(*this);
}

void SongTimeStructure::clear()
{
    *d = D();
}

// The beat list, cursors and playback position do not count. A rebuild can change the outcome,
// because it adds a default section where there was none and fills in the values of resumed
// tempos.
bool SongTimeStructure::operator==(const SongTimeStructure& other) const
{
    const auto sameMeasure = [](const Measure& a, const Measure& b) {
        return a.timeSignature == b.timeSignature && a.startSixteenth == b.startSixteenth;
    };
    return std::equal(
               d->measures.begin(), d->measures.end(), other.d->measures.begin(), other.d->measures.end(), sameMeasure)
        && d->sectionTempos == other.d->sectionTempos && d->fermatas == other.d->fermatas;
}

// ---------------------------------------------------------------------------------------------------
// Bars

int64_t SongTimeStructure::D::entryCount(const std::vector<Measure>& measures)
{
    int64_t total = 0;
    for (const Measure& measure : measures)
        total += entriesPerBar(measure.timeSignature);
    return total;
}

// Tests against the running entryTotal, so it costs no recount. Bars changed through a reference
// from timeSignature enter that total only when layOutBars counts afresh.
bool SongTimeStructure::D::fitsBeatList(int64_t moreEntries, const char* caller) const
{
    if (entryTotal + moreEntries <= maxBeatListEntries)
        return true;
    Trace::error("%s # %lld more sixteenths after %lld would pass the %lld the beat list holds", caller,
        (long long)moreEntries, (long long)entryTotal, (long long)maxBeatListEntries);
    return false;
}

// The bar starts where the last one ends, so bars of 16 sixteenths start at 0, 16, 32 and so on.
// The limit is tested before anything changes, so a refused bar leaves the structure as it was.
// The beat list is not extended here.
bool SongTimeStructure::appendTimeSignature(const TimeSignature& signature)
{
    const int entries = entriesPerBar(signature);
    if (!d->fitsBeatList(entries, "SongTimeStructure::appendTimeSignature"))
        return false;
    float start = 0.0f;
    if (!d->measures.empty()) {
        const Measure& last = d->measures.back();
        start = last.startSixteenth + float(last.timeSignature.sixteenths());
    }
    d->measures.push_back({signature, start});
    d->entryTotal += entries;
    return true;
}

// Stops at the first bar that does not fit and keeps those before it. The measures and entryTotal
// are reset together, since the total must describe the bars held.
void SongTimeStructure::setTimeSignatures(const std::vector<TimeSignature>& signatures)
{
    d->measures.clear();
    d->entryTotal = 0;
    for (const TimeSignature& signature : signatures) {
        if (!appendTimeSignature(signature))
            break;
    }
}

// Appending ends at count or at the first refused bar, so fewer bars than asked for can result.
// Tempo sections and fermatas already present stay.
void SongTimeStructure::createFixedTimeSignature(int count, int beats, int beatType)
{
    d->measures.clear();
    d->entryTotal = 0;
    for (int bar = 0; bar < count && appendTimeSignature(TimeSignature(beats, beatType)); ++bar) { }
    (void)rebuildBeatList(); // the bars appended fit the beat list
}

void SongTimeStructure::create44TimeSignature(int count)
{
    createFixedTimeSignature(count, 4, 4);
}

size_t SongTimeStructure::measureCount() const
{
    return d->measures.size();
}

size_t SongTimeStructure::timeSignatureCount() const
{
    return d->measures.size();
}

// Writing through the reference changes the bar but not the starts of later bars, entryTotal or
// the beat list; those follow at the next rebuildBeatList. The reference is lost when bars are
// added. A bar out of range yields the last bar's own signature, so writing through it changes
// that bar.
TimeSignature& SongTimeStructure::timeSignature(size_t bar)
{
    if (bar < d->measures.size())
        return d->measures[bar].timeSignature;
    Trace::error("SongTimeStructure::timeSignature # Bar %zu is not one of the %zu bars", bar, d->measures.size());
    if (!d->measures.empty())
        return d->measures.back().timeSignature;
    // A fresh 4/4 every time, so that a caller writing through the reference changes nothing.
    d->missingSignature = TimeSignature();
    return d->missingSignature;
}

TimeSignature SongTimeStructure::firstTimeSignature() const
{
    return d->measures.empty() ? TimeSignature() : d->measures.front().timeSignature;
}

// Each new bar copies the first bar's signature and, if there are sections, the first section.
// With one section at bar 0 and a count of 2, sections end up at bars 0, 1 and 2. Without bars
// there is nothing to copy and the call succeeds unchanged.
bool SongTimeStructure::prependEmptyBars(int count)
{
    if (d->measures.empty())
        return true;
    // Every section is tried on a copy of its time before any is moved, so a refusal changes
    // nothing and the plain additions below cannot pass maxBar.
    for (const SectionTempo& section : d->sectionTempos) {
        if (!SongTime(section.time).moveBars(count)) {
            Trace::error("SongTimeStructure::prependEmptyBars # The section at %s cannot move %d bars, past bar %d",
                section.time.toString().c_str(), count, SongTime::maxBar);
            return false;
        }
    }
    if (count > 0
        && !d->fitsBeatList(
            int64_t(count) * entriesPerBar(d->measures.front().timeSignature), "SongTimeStructure::prependEmptyBars"))
        return false;
    for (int i = 0; i < count; ++i) {
        const Measure firstBar = d->measures.front();
        d->measures.insert(d->measures.begin(), firstBar);
        if (d->sectionTempos.empty())
            continue;
        // Taken by value before the shift, so the inserted copy keeps the old time while the
        // original moves on by one bar.
        const SectionTempo first = d->sectionTempos.front();
        for (SectionTempo& section : d->sectionTempos)
            section.time.bar += 1;
        d->sectionTempos.insert(d->sectionTempos.begin(), first);
    }
    // The new bars fit; bars lengthened through their references empty the list, traced.
    (void)rebuildBeatList();
    return true;
}

// Appends copies of bars first to last behind the last bar, together with the sections and
// fermatas that begin in them. With 8 bars, repeating 2 to 3 shifts by 8 - 2 = 6, so bar 2 lands
// at 8 and bar 3 at 9. The beat list is not rebuilt here.
bool SongTimeStructure::repeatBars(int first, int last)
{
    const int64_t barCount = int64_t(d->measures.size());
    Trace::debug("SongTimeStructure::repeatBars # %d -> %d of %d", first, last, int(barCount));
    // The copies of bar first onwards start behind the last bar.
    const int64_t shift = barCount - first;
    if (!d->copiesFit(first, last, shift))
        return false;
    int64_t copiedEntries = 0;
    // Counts only bars that exist now; copies made of fresh copies are tested one by one in
    // appendTimeSignature.
    for (int64_t bar = std::max<int64_t>(first, 0); bar <= std::min<int64_t>(last, barCount - 1); ++bar)
        copiedEntries += entriesPerBar(d->measures[size_t(bar)].timeSignature);
    if (!d->fitsBeatList(copiedEntries, "SongTimeStructure::repeatBars"))
        return false;
    for (int64_t bar = first; bar <= last; ++bar) {
        // The list grows as it is copied, so a bar just past the old end can be a copy made here.
        if (bar < 0 || bar >= int64_t(d->measures.size())) {
            Trace::error("SongTimeStructure::repeatBars # Bar %lld is not one of the %zu bars", (long long)bar,
                d->measures.size());
            continue;
        }
        const TimeSignature signature = d->measures[size_t(bar)].timeSignature;
        if (!appendTimeSignature(signature))
            break; // only a copy of a copy can get here
    }
    // Walks a copy, since insertTempo changes the vector and could invalidate the loop or feed it
    // the sections just added.
    const std::vector<SectionTempo> sections = d->sectionTempos;
    for (SectionTempo section : sections) {
        if (section.time.bar < first || section.time.bar > last)
            continue;
        (void)section.time.moveBars(shift); // copiesFit found that every copy moves
        d->insertTempo(section);
    }
    const std::vector<Fermata> fermatas = d->fermatas;
    for (Fermata fermata : fermatas) {
        if (fermata.begin.bar < first || fermata.begin.bar > last)
            continue;
        (void)fermata.begin.moveBars(shift); // copiesFit found that every copy moves
        (void)fermata.end.moveBars(shift);
        d->fermatas.push_back(fermata);
    }
    return true;
}

// Runs before repeatBars changes anything and moves only temporary copies. A fermata is chosen by
// the bar of its begin, but its end must be able to move as well, as it can lie bars further on.
bool SongTimeStructure::D::copiesFit(int first, int last, int64_t shift) const
{
    for (const SectionTempo& section : sectionTempos) {
        if (section.time.bar >= first && section.time.bar <= last && !SongTime(section.time).moveBars(shift)) {
            Trace::error("SongTimeStructure::repeatBars # The section at %s cannot move %lld bars, past bar %d",
                section.time.toString().c_str(), (long long)shift, SongTime::maxBar);
            return false;
        }
    }
    for (const Fermata& fermata : fermatas) {
        if (fermata.begin.bar < first || fermata.begin.bar > last)
            continue;
        if (!SongTime(fermata.begin).moveBars(shift) || !SongTime(fermata.end).moveBars(shift)) {
            Trace::error("SongTimeStructure::repeatBars # The fermata at %s to %s cannot move %lld bars, past bar %d",
                fermata.begin.toString().c_str(), fermata.end.toString().c_str(), (long long)shift, SongTime::maxBar);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Tempo sections

void SongTimeStructure::D::insertTempo(const SectionTempo& section)
{
    // Finds the first section not earlier than the new one. An equal time is replaced and
    // otherwise the new section goes in before it, which keeps the list sorted with one section
    // per time, as tempoAt and seekTempoSection need.
    const auto later = std::find_if(
        sectionTempos.begin(), sectionTempos.end(), [&](const SectionTempo& s) { return !(s.time < section.time); });
    if (later != sectionTempos.end() && later->time == section.time)
        *later = section;
    else
        sectionTempos.insert(later, section);
}

// A refused section leaves the list unchanged. An accepted one reaches the beat list, and a
// resumed tempo gets its value, only at the next rebuild.
void SongTimeStructure::addTempo(const SectionTempo& section)
{
    if (!D::isAcceptableSection(section)) {
        Trace::error("SongTimeStructure::addTempo # Adding invalid tempo");
        return;
    }
    d->insertTempo(section);
}

// Where both structures have a section at the same time, the one from other wins.
void SongTimeStructure::mergeTempos(const SongTimeStructure& other)
{
    for (const SectionTempo& section : other.d->sectionTempos)
        addTempo(section);
}

// The new tempo is checked before the old sections are cleared, so a refused value leaves them in
// place.
void SongTimeStructure::setFixedTempo(float value)
{
    const SectionTempo section(SongTime(), value);
    if (!D::isAcceptableSection(section)) {
        Trace::error("SongTimeStructure::setFixedTempo # Refusing tempo %g", double(value));
        return;
    }
    d->sectionTempos.clear();
    d->tempoCursor = 0;
    d->sectionTempos.push_back(section);
}

void SongTimeStructure::removeTempoChanges()
{
    if (d->sectionTempos.size() <= 1)
        return;
    d->sectionTempos.resize(1);
    d->tempoCursor = 0;
    (void)rebuildBeatList(); // the bars are as they were: a list they do not fit stays empty, traced
}

// The first value that is not negative becomes the reference, and values are compared before beat
// units are applied. A step from 120 to 120.05 does not count as a change; one from 120 to 121
// does.
bool SongTimeStructure::hasTempoChanges() const
{
    float reference = -1.0f;
    for (const SectionTempo& section : d->sectionTempos) {
        if (reference < 0.0f) {
            reference = section.value;
            continue;
        }
        if (section.type != TempoConstant || std::fabs(section.value - reference) > 0.1f)
            return true;
    }
    return false;
}

bool SongTimeStructure::lastSectionTempoIsConstant() const
{
    return d->sectionTempos.empty() || d->sectionTempos.back().type == TempoConstant;
}

SongTimeStructure::SectionTempo SongTimeStructure::firstTempo() const
{
    if (d->sectionTempos.empty())
        return SectionTempo(SongTime(), 60.0f);
    const SectionTempo& first = d->sectionTempos.front();
    // A song that opens with a ramp or an "a tempo" starts at the default tempo, and so does its count-in.
    if (isRamp(first) || first.resumesTempo)
        return SectionTempo(first.time, defaultQuartersPerMinute);
    return first;
}

// The search finds the first section after t, so the one before it is in force. With sections at
// bars 0, 4 and 8, the start of bar 4 finds the one at 8 and returns the one at 4. A time before
// the first section gets the first one.
SongTimeStructure::SectionTempo SongTimeStructure::tempoAt(const SongTime& t) const
{
    if (d->sectionTempos.empty())
        return SectionTempo();
    const auto after = std::upper_bound(d->sectionTempos.begin(), d->sectionTempos.end(), t,
        [](const SongTime& time, const SectionTempo& section) { return time < section.time; });
    return after == d->sectionTempos.begin() ? *after : *(after - 1);
}

size_t SongTimeStructure::sectionTempoCount() const
{
    return d->sectionTempos.size();
}

const SongTimeStructure::SectionTempo& SongTimeStructure::sectionTempo(size_t index) const
{
    if (index < d->sectionTempos.size())
        return d->sectionTempos[index];
    Trace::error(
        "SongTimeStructure::sectionTempo # Section %zu is not one of the %zu sections", index, d->sectionTempos.size());
    // Static, so that the returned reference stays valid after the call.
    static const SectionTempo missing;
    return missing;
}

// Reads the section and not the beat list, so ramp steps and fermatas do not show;
// tempoQuartersPerMinute gives those.
float SongTimeStructure::quartersPerMinute(const SongTime& t)
{
    const SectionTempo* section = seekTempoSection(t);
    return section ? section->quartersPerMinute() : 60.0f;
}

// Walks from the last section found, which is cheap while time moves on in small steps. The cursor
// is clamped first because the list may have shrunk since. The pointer holds only until the
// sections change.
SongTimeStructure::SectionTempo* SongTimeStructure::seekTempoSection(const SongTime& t)
{
    std::vector<SectionTempo>& sections = d->sectionTempos;
    if (sections.empty())
        return nullptr;
    size_t cursor = size_t(std::clamp<int>(d->tempoCursor, 0, int(sections.size()) - 1));
    while (cursor > 0 && t < sections[cursor].time)
        --cursor;
    // A section that starts exactly at t is in force at t, from whichever side the cursor comes.
    while (cursor + 1 < sections.size() && sections[cursor + 1].time <= t)
        ++cursor;
    d->tempoCursor = int(cursor);
    return &sections[cursor];
}

// ---------------------------------------------------------------------------------------------------
// Fermatas

void SongTimeStructure::appendFermata(const Fermata& fermata)
{
    // The factor multiplies the tempo, so 0.5 makes each sixteenth last twice as long; zero or a
    // negative factor would leave no usable tempo.
    if (!D::isAcceptableFactor(fermata.factor)) {
        Trace::error("SongTimeStructure::appendFermata # Refusing fermata factor %g", double(fermata.factor));
        return;
    }
    if (fermata.begin.bar > SongTime::maxBar || fermata.end.bar > SongTime::maxBar) {
        Trace::error("SongTimeStructure::appendFermata # Refusing fermata at %s to %s beyond bar %d",
            fermata.begin.toString().c_str(), fermata.end.toString().c_str(), SongTime::maxBar);
        return;
    }
    // An overlap is only traced and the fermata is still added. The walk takes fermatas one after
    // another, so a fermata beginning inside the previous one takes effect only once that one has
    // ended.
    if (!d->fermatas.empty() && fermata.begin < d->fermatas.back().end) {
        Trace::error("SongTimeStructure::appendFermata # Fermata begins before the previous ends (old end: %s new "
                     "begin: %s)",
            d->fermatas.back().end.toString().c_str(), fermata.begin.toString().c_str());
    }
    d->fermatas.push_back(fermata);
}

size_t SongTimeStructure::fermataCount() const
{
    return d->fermatas.size();
}

// ---------------------------------------------------------------------------------------------------
// The beat list

bool SongTimeStructure::rebuildBeatList()
{
    // Sets the bar starts, which the section indices below are computed from.
    const bool laidOut = d->layOutBars();
    // The steps below take the first section without testing for one.
    if (d->sectionTempos.empty())
        addTempo(SectionTempo());
    d->resolveSections(*this);
    d->walkBeatList();
    // The table of seconds is new, so the old place in it means nothing.
    d->secondsCursor = 0;
    return laidOut;
}

// Creates the entries with placeholder tempo and seconds, which walkBeatList overwrites. Bar
// starts are set even when the list would be too long, so conversions between song time and
// sixteenths that need only the bars still work.
bool SongTimeStructure::D::layOutBars()
{
    sixteenths.clear();
    // Bars changed through their references are counted afresh, before anything is allocated.
    entryTotal = entryCount(measures);
    const bool fits = entryTotal <= maxBeatListEntries;
    if (!fits) {
        Trace::error("SongTimeStructure::rebuildBeatList # %lld sixteenths are more than the %lld the beat list holds",
            (long long)entryTotal, (long long)maxBeatListEntries);
    }
    // Summed in double and narrowed only when stored, so rounding does not build up from bar to
    // bar.
    double start = 0.0;
    for (size_t bar = 0; bar < measures.size(); ++bar) {
        Measure& measure = measures[bar];
        measure.startSixteenth = float(start);
        const int entries = fits ? entriesPerBar(measure.timeSignature) : 0;
        for (int index = 0; index < entries; ++index)
            sixteenths.push_back({int32_t(bar), index, 60.0f, 0.0f});
        start += measure.timeSignature.sixteenths();
    }
    return fits;
}

// Goes through the sections in time order. For a constant 100, a ramp and then a resumed tempo,
// the last one takes unit, value and type from the 100. Its resumesTempo flag stays set, which
// startRamp reads and which lets the next rebuild resolve it again.
void SongTimeStructure::D::resolveSections(const SongTimeStructure& structure)
{
    // What "a tempo" returns to. A ramp is no tempo to return to, so before the first constant
    // section that is the default tempo.
    const SectionTempo& first = sectionTempos.front();
    SectionTempo latestConstant = !isRamp(first) && !first.resumesTempo && first.isGood() ? first : SectionTempo();
    for (SectionTempo& section : sectionTempos) {
        if (section.resumesTempo) {
            section.beatUnit = latestConstant.beatUnit;
            section.value = latestConstant.value;
            section.type = latestConstant.type;
        } else if (!isRamp(section) && section.isGood()) {
            latestConstant = section;
        }
        // Rounded, because sections begin on whole entries of the beat list; one at sixteenth 3.6
        // of the first bar starts at entry 4.
        section.sixteenthIndex = measures.empty() ? 0 : roundToInt(structure.songTimeToSixteenths(section.time));
    }
}

// The state of the walk over the beat list: the tempo f of the current sixteenth, a ramp's target b,
// its steps left n and its step e, and the latest constant tempo, which a ramp falls back to where
// it would otherwise take a ramp's placeholder value for a tempo.
struct SongTimeStructure::D::TempoWalk
{
    double tempo = 0.0;
    double target = 0.0;
    double step = 0.0;
    int64_t stepsLeft = 0;
    double constantTempo = 0.0;

    // A constant section takes effect at once and leaves no steps, so advance then holds the
    // tempo. A tempo of 1 or less is only traced here; boundedTempo limits what is stored.
    void startSection(const SectionTempo& section, const SectionTempo* following, int64_t index, int64_t entryCount)
    {
        if (!isRamp(section)) {
            tempo = target = constantTempo = section.quartersPerMinute();
            stepsLeft = 0;
        } else {
            startRamp(section, following, index, entryCount);
        }
        if (tempo <= 1.0)
            Trace::error("SongTimeStructure::rebuildBeatList # Negative tempo: %.2f quarters per minute", tempo);
    }

    // Aims at the following section's tempo, or at the latest constant one when another ramp
    // follows. Before a resumed tempo the ramp overshoots by a fifth, as it would otherwise often
    // have nowhere to go. From 100 into a resumed 100 over 16 entries, an accelerando aims at 120
    // in steps of 1.25 and its last entry has 118.75; then the tempo drops back to 100.
    void startRamp(const SectionTempo& ramp, const SectionTempo* following, int64_t index, int64_t entryCount)
    {
        double goal = 0.0;
        if (following) {
            goal = isRamp(*following) ? constantTempo : following->quartersPerMinute();
            if (following->resumesTempo && ramp.type == TempoAccelerando)
                goal *= 1.2;
            else if (following->resumesTempo && ramp.type == TempoRitardando)
                goal *= 0.8;
            stepsLeft = following->sixteenthIndex - index;
        } else {
            // As the last section, a ramp changes the tempo by a fifth over all the entries left.
            goal = ramp.type == TempoAccelerando ? tempo * 1.2 : tempo * 0.8;
            stepsLeft = entryCount - index;
        }
        if (stepsLeft > 0) {
            target = goal;
            step = (goal - tempo) / double(stepsLeft);
        } else if (stepsLeft == 0) {
            tempo = target = goal;
        }
        // Crowded sections (stepsLeft < 0) keep the tempo until the next one.
    }

    void advance()
    {
        if (stepsLeft <= 0)
            return;
        --stepsLeft;
        // The last step takes the target itself, so rounding in the sum does not remain.
        tempo = stepsLeft == 0 ? target : tempo + step;
    }
};

// Gives each entry its tempo and start. The first section applies from entry 0 whatever its time;
// later ones begin once the walk reaches their index. At most one begins per entry, so a second
// section at the same index starts one entry later.
void SongTimeStructure::D::walkBeatList()
{
    constexpr int64_t never = std::numeric_limits<int64_t>::max();
    const int64_t entryCount = int64_t(sixteenths.size());
    const SectionTempo& first = sectionTempos.front();

    TempoWalk walk;
    walk.constantTempo = isRamp(first) ? defaultQuartersPerMinute : first.quartersPerMinute();
    walk.tempo = walk.target = walk.constantTempo;
    size_t next = 1;
    int64_t nextStart = next < sectionTempos.size() ? sectionTempos[next].sixteenthIndex : never;
    size_t fermata = 0;
    double seconds = 0.0;
    // One item more than entries: item k is the start of entry k, and the last is the end of the
    // song.
    secondsBefore.assign(sixteenths.size() + 1, 0.0);

    for (int64_t k = 0; k < entryCount; ++k) {
        if (k >= nextStart && next < sectionTempos.size()) {
            const SectionTempo& section = sectionTempos[next];
            ++next;
            const SectionTempo* following = next < sectionTempos.size() ? &sectionTempos[next] : nullptr;
            nextStart = following ? following->sixteenthIndex : never;
            walk.startSection(section, following, k, entryCount);
        } else {
            walk.advance();
        }
        Sixteenth& entry = sixteenths[size_t(k)];
        float stored = float(walk.tempo);
        // The fermata changes only the stored tempo and not walk.tempo, so a ramp carries on
        // beneath it undisturbed.
        stored = applyFermata(entry, fermata, stored);
        if (stored < 1.0f || stored > 300.0f) {
            Trace::warning(
                "SongTimeStructure::rebuildBeatList # Exceptional tempo: %.2f quarters per minute", double(stored));
        }
        entry.quartersPerMinute = boundedTempo(stored);
        entry.startSeconds = float(seconds);
        // A sixteenth is a quarter of a quarter note, so it lasts 60 / 4 = 15 seconds divided by
        // the tempo: 0.125 s at 120. The bounded tempo is used, so the times match the tempo
        // stored in the entry.
        seconds += 15.0f / entry.quartersPerMinute;
        secondsBefore[size_t(k) + 1] = seconds;
    }
}

// Clamping would let a value that is not a number through, so that is tested first.
float SongTimeStructure::D::boundedTempo(float tempo)
{
    // Not a number only where tempos overflowed (a ramp from one infinite tempo to another).
    if (std::isnan(tempo))
        return defaultQuartersPerMinute;
    return std::clamp(tempo, slowestTempo, fastestTempo);
}

// Called once per entry in ascending order, with the index of the current fermata carried along by
// reference. An entry at or past the current end moves on by one fermata, which may already begin
// at that same entry.
float SongTimeStructure::D::applyFermata(const Sixteenth& entry, size_t& fermata, float tempo) const
{
    if (fermata >= fermatas.size())
        return tempo;
    const SongTime time(entry.bar, float(entry.sixteenth));
    if (!(time < fermatas[fermata].end)) {
        Trace::debug("SongTimeStructure::rebuildBeatList # Moving to fermata %d", int(fermata + 1));
        ++fermata;
        if (fermata >= fermatas.size())
            return tempo;
    }
    if (!fermatas[fermata].contains(time))
        return tempo;
    Trace::debug("SongTimeStructure::rebuildBeatList # Applying fermata %d", int(fermata));
    return tempo * fermatas[fermata].factor;
}

size_t SongTimeStructure::sixteenthCount() const
{
    return d->sixteenths.size();
}

float SongTimeStructure::quartersPerMinute(size_t index) const
{
    return index < d->sixteenths.size() ? d->sixteenths[index].quartersPerMinute : 60.0f;
}

// Takes the nearest entry, so 3.6 reads entry 4. The negated test also sends a position that is
// not a number to 60.
float SongTimeStructure::tempoQuartersPerMinute(const SongTime& t) const
{
    const double index = std::round(songTimeToSixteenths(t));
    if (!(index >= 0.0 && index < double(d->sixteenths.size())))
        return 60.0f;
    return d->sixteenths[size_t(index)].quartersPerMinute;
}

// ---------------------------------------------------------------------------------------------------
// Conversions

double SongTimeStructure::songTimeToSixteenths(const SongTime& t) const
{
    const std::vector<Measure>& measures = d->measures;
    if (measures.empty())
        return 0.0;
    const int64_t count = int64_t(measures.size());
    double base = 0.0;
    if (t.bar >= 0 && t.bar < count) {
        base = measures[size_t(t.bar)].startSixteenth;
    } else {
        const Measure& last = measures.back();
        base = double(t.bar - count + 1) * last.timeSignature.sixteenths() + last.startSixteenth;
    }
    return base + t.sixteenth;
}

double SongTimeStructure::songTimeToSixteenths(const SongTime& t, float offsetSixteenths) const
{
    return songTimeToSixteenths(t) + offsetSixteenths;
}

SongTime SongTimeStructure::sixteenthToSongTime(double sixteenths) const
{
    const std::vector<Sixteenth>& entries = d->sixteenths;
    if (entries.empty())
        return SongTime();
    // The whole part picks the entry and the fraction is kept: with bars of 16, 18.5 falls in
    // entry 18, which is bar 1, sixteenth 2.5.
    if (sixteenths >= 0.0 && sixteenths < double(entries.size())) {
        const size_t index = size_t(sixteenths);
        return SongTime(entries[index].bar, float(entries[index].sixteenth + (sixteenths - double(index))));
    }
    const Sixteenth& last = entries.back();
    return SongTime(last.bar, float(last.sixteenth + (sixteenths - double(entries.size()))));
}

// Returns the entry count when seconds is at or past the end. A boundary belongs to the later
// entry: at a steady 120, 0.125 s gives entry 1. Entry 0 also takes times before the song. The
// list must not be empty.
size_t SongTimeStructure::D::entryAtSeconds(double seconds)
{
    // Entry k covers secondsBefore[k] up to secondsBefore[k + 1]; the cursor makes the next lookup
    // of a clock that moves on a check of one or two entries.
    const size_t entryCount = sixteenths.size();
    const auto covers
        = [&](size_t k) { return secondsBefore[k + 1] > seconds && (k == 0 || !(secondsBefore[k] > seconds)); };
    for (size_t k = secondsCursor; k < entryCount && k < secondsCursor + 2; ++k) {
        if (covers(k)) {
            secondsCursor = k;
            return k;
        }
    }
    // Searches the ends of the entries, so the first end after seconds belongs to the entry
    // wanted.
    const auto after = std::upper_bound(secondsBefore.begin() + 1, secondsBefore.end(), seconds);
    const size_t k = size_t(after - (secondsBefore.begin() + 1));
    if (k < entryCount)
        secondsCursor = k;
    return k;
}

// The time into the entry over its length gives the fraction: at 120, 0.1875 s is 0.0625 s into
// entry 1, so sixteenth 1.5. From the end onwards the result is the position just behind the last
// entry.
SongTime SongTimeStructure::secondsToSongTime(double seconds)
{
    const std::vector<Sixteenth>& entries = d->sixteenths;
    if (entries.empty())
        return SongTime();
    const size_t k = d->entryAtSeconds(seconds);
    if (k >= entries.size())
        return SongTime(entries.back().bar, float(entries.back().sixteenth + 1));
    const Sixteenth& entry = entries[k];
    const float duration = 15.0f / entry.quartersPerMinute;
    return SongTime(entry.bar, float(entry.sixteenth + (seconds - d->secondsBefore[k]) / duration));
}

double SongTimeStructure::songTimeToSeconds(const SongTime& t) const
{
    const std::vector<Sixteenth>& entries = d->sixteenths;
    if (entries.empty() || d->measures.empty())
        return 0.0;
    const Sixteenth& last = entries.back();
    const double end = double(last.startSeconds + 15.0f / last.quartersPerMinute);
    if (t.bar < 0 || size_t(t.bar) >= d->measures.size())
        return end;
    // Half a sixteenth is added so that a bar start stored slightly too low still truncates to the
    // right entry.
    const float barStart = d->measures[size_t(t.bar)].startSixteenth + 0.5f;
    if (!(barStart >= 0.0f && barStart < float(entries.size())))
        return end;
    const size_t firstEntry = size_t(barStart);
    // A position past the bar's length runs on into the following bars' entries.
    float offset = t.sixteenth;
    size_t index = firstEntry;
    if (!(offset < 1.0f)) {
        // Tested before the conversion to an index, so that neither a position past the list nor
        // one that is not a number gets that far. For 18.5 in bar 0, entry 18 is read with 0.5 of
        // it elapsed.
        if (!(offset < float(entries.size() - firstEntry)))
            return end;
        const float wholeEntries = std::floor(offset);
        index += size_t(wholeEntries);
        offset -= wholeEntries;
    }
    const Sixteenth& entry = entries[index];
    return double(entry.startSeconds + offset * 15.0f / entry.quartersPerMinute);
}

double SongTimeStructure::songTimeToSeconds(const SongTime& t, double offsetSixteenths) const
{
    return songTimeToSeconds(SongTime(t.bar, float(t.sixteenth + offsetSixteenths)));
}

// Carries whole bars over: with bars of 16, bar 0 sixteenth 14 plus 20 gives 34, then bar 1 with
// 18, then bar 2 with 2. Behind the last bar the rest stays in sixteenth, and a negative one is
// not borrowed from the bar before.
SongTime SongTimeStructure::timeAfterDuration(const SongTime& t, float sixteenths) const
{
    SongTime result(t.bar, t.sixteenth + sixteenths);
    while (result.bar >= 0 && size_t(result.bar) < d->measures.size()) {
        const int barLength = d->measures[size_t(result.bar)].timeSignature.sixteenths();
        if (!(result.sixteenth >= float(barLength)))
            break;
        result.sixteenth -= float(barLength);
        ++result.bar;
    }
    return result;
}

// Gives -1 for an empty list or a time before the first entry, and the last entry for times after
// the end. With bars of 16, bar 1 sixteenth 2.7 gives 18.
int SongTimeStructure::beatIndex(const SongTime& t)
{
    const std::vector<Sixteenth>& entries = d->sixteenths;
    if (entries.empty())
        return -1;
    const auto isAfter = [&](size_t k) {
        return entries[k].bar > t.bar || (entries[k].bar == t.bar && float(entries[k].sixteenth) > t.sixteenth);
    };
    // The last entry at or before t: the cursor's entry or the one after it when the clock moved on,
    // else a search. "After" orders the entries even for a position that is not a number.
    const size_t cursor = size_t(std::clamp<int>(d->beatCursor, 0, int(entries.size()) - 1));
    for (size_t k = cursor; k < entries.size() && k < cursor + 2; ++k) {
        if (!isAfter(k) && (k + 1 == entries.size() || isAfter(k + 1))) {
            d->beatCursor = int(k);
            return int(k);
        }
    }
    // On leaving the loop, low is the first entry after t, so the entry wanted is the one before
    // it.
    size_t low = 0;
    size_t high = entries.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (isAfter(middle))
            high = middle;
        else
            low = middle + 1;
    }
    d->beatCursor = int(low) - 1;
    return int(low) - 1;
}

// The pointer goes into the beat list and holds only until the next rebuild.
const SongTimeStructure::Sixteenth* SongTimeStructure::sixteenth(const SongTime& t)
{
    const int index = beatIndex(t);
    return index < 0 ? nullptr : &d->sixteenths[size_t(index)];
}

// Adds the fraction within the sixteenth, so a position 2.7 in a bar whose first entry is 16 gives
// 18.7.
double SongTimeStructure::beatIndexD(const SongTime& t)
{
    return double(beatIndex(t)) + double(t.sixteenth - std::trunc(t.sixteenth));
}

SongTime SongTimeStructure::lastSongTime() const
{
    if (d->sixteenths.empty())
        return SongTime();
    const Sixteenth& last = d->sixteenths.back();
    // Stays just short of the next sixteenth, so looking this time up still finds the last entry.
    return SongTime(last.bar, float(last.sixteenth) + 0.999f);
}

double SongTimeStructure::songDurationSeconds() const
{
    if (d->sixteenths.empty())
        return 0.0;
    const Sixteenth& last = d->sixteenths.back();
    // One sixteenth past the last entry falls just behind the list, where songTimeToSeconds
    // returns the end of the song.
    return songTimeToSeconds(SongTime(last.bar, float(last.sixteenth + 1)));
}

// ---------------------------------------------------------------------------------------------------
// Playback

void SongTimeStructure::start(const SongTime& t)
{
    d->currentTime = t;
    if (t.bar >= 0 && size_t(t.bar) >= d->measures.size()) {
        Trace::error("SongTimeStructure::start # Bar %d exceeds available range (%d)", t.bar, int(d->measures.size()));
        return;
    }
    (void)rebuildBeatList(); // bars that do not fit leave the list empty, traced
    d->position = beatIndex(t);
    d->tempoCursor = 0;
    seekTempoSection(t);
}

// Moves playback without a rebuild, so edits since the last one are not seen.
void SongTimeStructure::setTime(const SongTime& t)
{
    d->currentTime = t;
    d->position = beatIndex(t);
}

void SongTimeStructure::forward(float seconds)
{
    // Every comparison with such a value is false, so the loop would run on to the end of the
    // song.
    if (std::isnan(seconds)) {
        Trace::error("SongTimeStructure::forward # Not a time");
        return;
    }
    const std::vector<Sixteenth>& entries = d->sixteenths;
    int64_t index = int64_t(std::trunc(d->position));
    if (index < 0 || index >= int64_t(entries.size()))
        return;
    double remaining = seconds;
    for (;;) {
        // The tempo in sixteenths per second: 120 / 15 = 8. From position 0, 0.3 s uses 0.125 s in
        // each of two entries and the 0.05 s left covers 0.4 of the third, giving 2.4.
        const double perSecond = entries[size_t(index)].quartersPerMinute / 15.0;
        const double ahead = 1.0 - (d->position - double(index));
        if (ahead > perSecond * remaining) {
            d->position += perSecond * remaining;
            d->currentTime.sixteenth += float(perSecond * remaining);
            return;
        }
        // Set to the whole index instead of added to, so rounding does not build up across
        // entries. After the last entry the position equals the entry count, and later calls
        // return at once.
        d->position = double(index + 1);
        if (index + 1 == int64_t(entries.size()))
            return;
        remaining -= ahead / perSecond;
        ++index;
        // Taken afresh from the entry, which also handles the step into the next bar.
        d->currentTime = SongTime(entries[size_t(index)].bar, float(entries[size_t(index)].sixteenth));
    }
}

bool SongTimeStructure::atEnd() const
{
    // The margin of a hundredth of a sixteenth counts a position that rounding left just short of
    // the end as there.
    return d->position + 0.01 >= double(d->sixteenths.size());
}

const SongTime& SongTimeStructure::currentSongTime() const
{
    return d->currentTime;
}

} // namespace Scorebase
