/*
 * Reads a division, a time signature and a measure count from JSON, fills the time structure with
 * equal bars and then hands out evenly spaced timings. Positions and steps are counted in
 * sixteenths. After configure, a caller asks finished before each nextTiming, because nextTiming
 * itself does not stop at the end of the structure.
 */
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeGeneratorSteadyBeat.h>

#include <Basalt/Trace.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <climits>

namespace Scorebase {

using Basalt::Trace;

namespace {

// Notes per whole note; 0 when the text names none.
int namedDivision(const QString& text)
{
    if (text == "halfs")
        return 2;
    if (text == "quarters")
        return 4;
    if (text == "eights")
        return 8;
    if (text == "sixteenths")
        return 16;
    return 0;
}

// Truncated, as the beat list counts them: 6/8 and 3/4 hold 12, 5/16 holds 5, 1/32 none.
int barSixteenths(int beats, int beatType)
{
    if (beatType <= 0)
        return 0;
    // Clamped while still a double, since converting a value outside the int range would be
    // undefined.
    return int(std::clamp(beats * 16.0 / beatType, double(INT_MIN), double(INT_MAX)));
}

} // namespace

TimeGeneratorSteadyBeat::TimeGeneratorSteadyBeat() = default;

TimeGeneratorSteadyBeat::~TimeGeneratorSteadyBeat() = default;

bool TimeGeneratorSteadyBeat::configure(const QJsonObject& json)
{
    const QString divisionText = json.value("division").toString();
    // Text that is not a number gives 0 and is then tried as a name. A JSON number is not a string
    // here and ends up refused: "8" works, 8 does not.
    int division = divisionText.toInt(nullptr, 10);
    if (division == 0)
        division = namedDivision(divisionText);
    // More than sixteen notes per whole note would be steps shorter than the beat list's sixteenth.
    if (division <= 0 || division > maxDivision) {
        Trace::error("TimeGeneratorSteadyBeat::configure # invalid division: \"%s\"", qUtf8Printable(divisionText));
        return false;
    }
    // Sixteenths per step, truncated: 8 gives 2 and 12 gives 1. The upper bound on division keeps
    // it from reaching 0.
    m_step = int(16.0 / division);

    const QString signatureText = json.value("time-signature").toString("4/4");
    const QStringList parts = signatureText.split('/', Qt::SkipEmptyParts);
    if (parts.size() != 2) {
        Trace::error(
            "TimeGeneratorSteadyBeat::configure # Invalid time signature string \"%s\"", qUtf8Printable(signatureText));
        // Only too few parts end it: "3/4/8" is traced but read as 3/4.
        if (parts.size() < 2)
            return false;
    }
    const int beats = parts[0].toInt();
    const int beatType = parts[1].toInt();
    if (beats <= 0 || beatType <= 0 || beats > maxSignatureValue || beatType > maxSignatureValue
        || barSixteenths(beats, beatType) < 1) {
        Trace::error(
            "TimeGeneratorSteadyBeat::configure # Invalid time signature values \"%s\"", qUtf8Printable(signatureText));
        return false;
    }

    // Going through QVariant accepts both 4 and "4".
    const int measureCount = json.value("measure-count").toVariant().toInt();
    if (measureCount <= 0 || measureCount > maxMeasureCount) {
        Trace::error("TimeGeneratorSteadyBeat::configure # Invalid measure count \"%d\"", measureCount);
        return false;
    }
    setTimeSignature(TimeSignature(beats, beatType), measureCount);
    return true;
}

// A negative position means nothing was handed out yet, so the first timing is at 0. In 3/4 a bar
// has 12 sixteenths, so position 14 becomes bar 1, sixteenth 2. A step that would overflow leaves
// the position where it is.
TimeGenerator::Timing TimeGeneratorSteadyBeat::nextTiming()
{
    if (m_position < 0)
        m_position = 0;
    else if (m_position <= INT_MAX - m_step)
        m_position += m_step;
    const int perBar = sixteenthsPerBar();
    Timing timing;
    timing.time = SongTime(m_position / perBar, float(m_position % perBar));
    timing.duration = float(m_step);
    return timing;
}

// Looks one step ahead: with one 4/4 bar and step 4 it turns true at position 12, as 16 is the
// end. The sum is 64 bits wide so that it cannot overflow.
bool TimeGeneratorSteadyBeat::finished() const
{
    const long long next = m_position < 0 ? 0 : (long long)m_position + m_step;
    return next >= (long long)m_timeStructure->sixteenthCount();
}

void TimeGeneratorSteadyBeat::setTimeSignature(const TimeSignature& signature, int bars)
{
    if (barSixteenths(signature.beats(), signature.beatValue()) < 1) {
        Trace::error("TimeGeneratorSteadyBeat::setTimeSignature # A bar of %d/%d holds no sixteenth", signature.beats(),
            signature.beatValue());
        return;
    }
    m_signature = signature;
    // Refilled in place, so holders of the pointer from timeStructure see the new bars.
    m_timeStructure->clear();
    // The bars that fit the beat list stay: the first that does not is traced, and the later ones
    // would not fit either.
    for (int bar = 0; bar < bars && m_timeStructure->appendTimeSignature(signature); ++bar) { }
    (void)m_timeStructure->rebuildBeatList(); // the bars appended fit it
}

// At least 1, because nextTiming divides by it.
int TimeGeneratorSteadyBeat::sixteenthsPerBar() const
{
    return std::max(1, barSixteenths(m_signature.beats(), m_signature.beatValue()));
}

} // namespace Scorebase
