/*
 * Mutes the overtones of a voice that fall into stop bands. The definition holds the list of
 * bands, which its methods add to, touch, age and prune while layers read it; access to the list
 * goes through the band mutex, taken after the definition lock where both are needed. Each layer
 * keeps one gain state per overtone. Its update computes new target gains every 40 cycles and
 * moves the current gains towards them in every cycle, and noteOn() has to set up these states
 * first.
 */
#include <Timbrekit/SilenceFrequencyBands.h>

#include "DefinitionLock.h"

#include <Toneforge/Voice.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace Timbrekit {

namespace {

constexpr int recomputePeriodCycles = 40; // cycles between two computations of the targets
constexpr int fallingCycles = 100;
// Gains return three times more slowly than they drop.
constexpr int risingCycles = 3 * fallingCycles;

// The counts grow by time steps and cycles for as long as a game runs; held below the top of int,
// so that nothing computed from them overflows.
void growHeld(int& count)
{
    if (count < INT_MAX)
        ++count;
}

} // namespace

using StopBand = SilenceFrequencyBands::StopBand;

// Puts the zero edges a factor w to either side of f and the unity edges 3 % further out. With f =
// 1000 and w = 1.1 the gain is 0 from about 909 to 1100 and back at 1 below about 882 and above
// 1133. isValid() rejects the result unless w is greater than 1.
void StopBand::createAroundFrequency(float f, float w)
{
    frequency = f;
    lowZero = f / w;
    highZero = f * w;
    lowUnity = f / w * 0.97f;
    highUnity = f * w * 1.03f;
}

void StopBand::addNoteIndex(int index)
{
    noteIndices.push_back(index);
}

// An entry of -1 ends the list early, so an index stored behind it is not found.
bool StopBand::hasNoteIndex(int index) const
{
    for (int note : noteIndices) {
        if (note == index)
            return true;
        if (note == -1)
            return false;
    }
    return false;
}

// The strict order gives both slopes a width above zero, which frequencyGain() divides by. NaN
// edges fail too, as comparisons with NaN are false.
bool StopBand::isValid() const
{
    return 0.0f < lowUnity && lowUnity < lowZero && lowZero < highZero && highZero < highUnity;
}

// Two bands are the same when their frequencies differ by less than half a percent and this one
// holds the first note of the other. Against a band at 1000, 1004 matches and 1006 does not. The
// other notes of the argument are not looked at.
bool StopBand::matches(const StopBand& other) const
{
    if (other.noteIndices.empty())
        return false;
    const float ratio = other.frequency / frequency;
    return ratio > 0.995f && ratio < 1.005f && hasNoteIndex(other.noteIndices.front());
}

// Gives 0 between the zero edges, 1 outside the unity edges and a straight line between them. With
// highZero = 1100 and highUnity = 1133, a frequency of 1116.5 gets 0.5.
float StopBand::frequencyGain(float f) const
{
    if (f <= lowUnity || f >= highUnity)
        return 1.0f;
    if (f >= lowZero && f <= highZero)
        return 0.0f;
    if (f < lowZero)
        return 1.0f - (f - lowUnity) / (lowZero - lowUnity);
    return (f - highZero) / (highUnity - highZero);
}

float StopBand::timeGain(int timeout) const
{
    if (timeout < 1)
        return 0.0f;
    // In 64 bits: a timeout near the top of int and an idle count of 0 would overflow.
    const long long c = std::min<long long>(static_cast<long long>(timeout) - idle, age) + 1;
    return c < timeout ? float(c) / float(timeout) : 0.0f;
}

// A band without notes shows index -1. Text beyond the capacity is cut off.
StopBand::Str StopBand::toStr() const
{
    Str text;
    std::snprintf(text.buffer(), Str::capacity,
        "index[0]: %d lowUnity: %.2f lowZero: %.2f highZero: %.2f highUnity: %.2f idle: %d",
        noteIndices.empty() ? -1 : noteIndices.front(), double(lowUnity), double(lowZero), double(highZero),
        double(highUnity), idle);
    return text;
}

SilenceFrequencyBands::Definition::Definition()
    : m_rangeHistory(std::make_shared<Signalry::AnalysisFrequencyRangeHistory>())
{ }

// The bands are copied under the mutex of the other definition. The range history is shared, not
// copied, so samples pushed through either definition land in the same one.
SilenceFrequencyBands::Definition::Definition(const Definition& other)
    : LayerDefinition(other)
    , m_stopBands(other.stopBands())
    , m_rangeHistory(other.m_rangeHistory)
    , m_timeout(other.timeout())
{ }

SilenceFrequencyBands::Definition& SilenceFrequencyBands::Definition::operator=(const Definition& other)
{
    if (this == &other)
        return *this;
    LayerDefinition::operator=(other);
    // Copied out before the own mutex is taken. The two band mutexes are thus not held together,
    // and two definitions assigned to each other from different threads cannot block each other on
    // them.
    std::vector<StopBand> bands = other.stopBands();
    {
        std::lock_guard lock(m_bandMutex);
        m_stopBands = std::move(bands);
    }
    m_rangeHistory = other.m_rangeHistory;
    m_timeout.store(other.timeout(), std::memory_order_relaxed);
    return *this;
}

SilenceFrequencyBands::Definition::~Definition() = default;

std::shared_ptr<Toneforge::Layer> SilenceFrequencyBands::Definition::createLayer()
{
    // The layer gets this definition, not a copy, so that later band changes reach voices already
    // playing. The definition must already be owned by a shared_ptr.
    return std::make_shared<SilenceFrequencyBands>(std::static_pointer_cast<Definition>(shared_from_this()));
}

bool SilenceFrequencyBands::Definition::addStopBand(const StopBand& band)
{
    if (band.noteIndices.empty() || !band.isValid()) {
        // Without a note nothing could ever match it again, and edges out of order give no sound gain.
        Basalt::Trace::warning("SilenceFrequencyBands::Definition::addStopBand # Refused %s", band.toStr().c_str());
        return false;
    }
    DefinitionLock lock(*this);
    std::lock_guard bands(m_bandMutex);
    for (StopBand& existing : m_stopBands) {
        // On a match nothing of the new band is taken over: the existing one keeps its edges and
        // notes, so repeated detections cannot make it drift.
        if (existing.matches(band)) {
            existing.touch();
            Basalt::Trace::debug("SilenceFrequencyBands::Definition::addStopBand # TOUCH %s", band.toStr().c_str());
            return true;
        }
    }
    m_stopBands.push_back(band);
    Basalt::Trace::debug("SilenceFrequencyBands::Definition::addStopBand # NEW %s", band.toStr().c_str());
    return true;
}

// Goes through the whole list, since several bands can hold the same note. Returns false when none
// does, which tells the caller that a new band is needed to cover the note.
bool SilenceFrequencyBands::Definition::touchBandsByNoteIndex(int index)
{
    DefinitionLock lock(*this);
    std::lock_guard bands(m_bandMutex);
    bool touched = false;
    for (StopBand& band : m_stopBands) {
        if (band.hasNoteIndex(index)) {
            band.touch();
            touched = true;
        }
    }
    return touched;
}

void SilenceFrequencyBands::Definition::timeStep()
{
    DefinitionLock lock(*this);
    std::lock_guard bands(m_bandMutex);
    for (StopBand& band : m_stopBands) {
        growHeld(band.idle);
        growHeld(band.age);
    }
}

// A band goes once its idle count reaches the limit: with a limit of 50 it stays at 49 and is
// removed at 50.
void SilenceFrequencyBands::Definition::removeIdleBands(int limit)
{
    DefinitionLock lock(*this);
    std::lock_guard bands(m_bandMutex);
    std::erase_if(m_stopBands, [limit](const StopBand& band) {
        if (band.idle < limit)
            return false;
        Basalt::Trace::debug("SilenceFrequencyBands::Definition::removeIdleBands # %s", band.toStr().c_str());
        return true;
    });
}

void SilenceFrequencyBands::Definition::clearAllStopBands()
{
    DefinitionLock lock(*this);
    std::lock_guard bands(m_bandMutex);
    m_stopBands.clear();
}

void SilenceFrequencyBands::Definition::pushStatusToRangeHistory(double time)
{
    DefinitionLock lock(*this);
    std::lock_guard bands(m_bandMutex);
    // Opens a sample even when there are no bands, so that quiet stretches show up in the history
    // as well.
    m_rangeHistory->toNextSample(time);
    for (const StopBand& band : m_stopBands)
        m_rangeHistory->addFrequencyRange({band.age, band.idle, band.lowZero, band.highZero});
}

// A value below 1 is refused and the previous timeout stays in force. Relaxed order is enough,
// because no other data is published along with this number.
void SilenceFrequencyBands::Definition::setTimeout(int timeout)
{
    if (timeout < 1) {
        Basalt::Trace::warning("SilenceFrequencyBands::Definition::setTimeout # Invalid timeout %d", timeout);
        return;
    }
    m_timeout.store(timeout, std::memory_order_relaxed);
}

size_t SilenceFrequencyBands::Definition::stopBandCount() const
{
    std::lock_guard bands(m_bandMutex);
    return m_stopBands.size();
}

std::vector<StopBand> SilenceFrequencyBands::Definition::stopBands() const
{
    std::lock_guard bands(m_bandMutex);
    return m_stopBands;
}

// Neither the bands nor the timeout are stored, and reading a payload leaves both as they are.
void SilenceFrequencyBands::Definition::writeParameters(Wirepack::WriteStream&) const { }

bool SilenceFrequencyBands::Definition::readParameters(Wirepack::ReadStream&)
{
    return true;
}

SilenceFrequencyBands::SilenceFrequencyBands(std::shared_ptr<Definition> definition)
    : m_definition(std::move(definition))
{ }

SilenceFrequencyBands::SilenceFrequencyBands(const SilenceFrequencyBands& other) = default;
SilenceFrequencyBands& SilenceFrequencyBands::operator=(const SilenceFrequencyBands& other) = default;
SilenceFrequencyBands::~SilenceFrequencyBands() = default;

void SilenceFrequencyBands::noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn&, const Toneforge::Context& context)
{
    m_states.assign(voice.overtoneCount(), OvertoneState{});
    m_cycle = 0;
    // The update below counts this down to 0 and so computes targets at once. Together with cycle
    // 0 this makes the note start at its final gains instead of ramping to them.
    m_countdown = 1;
    update(voice, context);
}

void SilenceFrequencyBands::update(Toneforge::Voice& voice, const Toneforge::Context&)
{
    if (!m_definition)
        return;
    DefinitionLock lock(*m_definition);
    std::lock_guard bands(m_definition->m_bandMutex);
    // A reference into the definition, valid only while the locks above are held; they therefore
    // stay in place until the gains are applied.
    const std::vector<StopBand>& stopBands = m_definition->m_stopBands;
    if (stopBands.empty())
        return;
    // Overtones that appeared during the note start at gain 1, as at a note-on.
    if (m_states.size() < voice.overtoneCount())
        m_states.resize(voice.overtoneCount());
    // Computing targets compares every overtone with every band, so it runs only once per period;
    // the ramps fill the cycles between.
    if (--m_countdown <= 0) {
        computeTargets(voice, stopBands, m_definition->timeout());
        m_countdown = recomputePeriodCycles;
    }
    applyGains(voice);
    growHeld(m_cycle);
}

// Needs a state for each overtone of the voice, which update() provides before the call.
void SilenceFrequencyBands::computeTargets(
    const Toneforge::Voice& voice, const std::vector<StopBand>& bands, int timeout)
{
    const size_t count = voice.overtoneCount();
    for (size_t i = 0; i < count; ++i) {
        const float frequency = voice.overtoneParameters(i).frequency;
        float gain = 1.0f;
        // Within a band the larger of its two gains counts, so it silences only where both are
        // low. Across bands the smallest gain wins.
        for (const StopBand& band : bands)
            gain = std::min(gain, std::max(band.timeGain(timeout), band.frequencyGain(frequency)));
        OvertoneState& state = m_states[i];
        // An unchanged target leaves a running ramp alone. Restarting it at each computation,
        // every 40 cycles, would keep a ramp of 100 cycles from finishing on time.
        if (gain == state.target)
            continue;
        if (m_cycle == 0) {
            // The first update of a note: the gain applies at once.
            state.target = gain;
            state.current = gain;
            state.cyclesLeft = 0.0f;
            continue;
        }
        // A ramp starts from the current gain, even halfway through another. Falling from 1 to 0
        // takes steps of -0.01; if the target returns to 1 after 40 cycles, the gain climbs from
        // about 0.6 in 300 steps of about 0.0013.
        const int ramp = gain < state.target ? fallingCycles : risingCycles;
        state.target = gain;
        state.step = float((double(gain) - double(state.current)) / ramp);
        state.cyclesLeft = float(ramp);
    }
}

void SilenceFrequencyBands::applyGains(Toneforge::Voice& voice)
{
    const size_t count = voice.overtoneCount();
    for (size_t i = 0; i < count; ++i) {
        OvertoneState& state = m_states[i];
        if (state.cyclesLeft > 0.0f) {
            state.cyclesLeft -= 1.0f;
            // The last step sets the target itself, so that rounding errors summed over the ramp
            // do not remain in the gain.
            if (state.cyclesLeft <= 0.0f)
                state.current = state.target;
            else
                state.current += state.step;
        }
        voice.overtoneParameters(i).amplitude *= state.current;
    }
}

} // namespace Timbrekit
