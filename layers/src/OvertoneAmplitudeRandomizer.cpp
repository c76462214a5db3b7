/*
 * Makes the amplitude of each overtone wander around its own value by a random factor. The
 * definition holds two parameters, rate and range, and the layer keeps one state per overtone. On
 * every cycle update counts down the state's interval, lets startGlide draw a new target near 1
 * when it has run out, moves the factor one step towards that target and multiplies the amplitude
 * by it.
 */
#include <Timbrekit/OvertoneAmplitudeRandomizer.h>

#include "DefinitionLock.h"
#include "LayerFrame.h"
#include "PayloadReader.h"

#include <Toneforge/Context.h>
#include <Toneforge/Voice.h>

#include <Basalt/Trace.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>
#include <cmath>

namespace Timbrekit {

namespace {

// Glides longer than this many cycles (about nine days of 32-sample cycles) are held at it, so a
// tiny rate cannot overflow the cycle count.
constexpr double maxGlideCycles = double(1 << 30);

// Whole cycles in the interval, rounded down: 0.525 s at 0.01 s per cycle gives 52. The negated
// comparisons turn NaN into 0, and the cap is applied in double, before the cast to int could
// overflow.
int cyclesOf(float intervalSeconds, float cycleSeconds)
{
    if (!(cycleSeconds > 0.0f))
        return 0;
    const double cycles = double(intervalSeconds) / double(cycleSeconds);
    if (!(cycles > 0.0))
        return 0;
    return int(std::min(cycles, maxGlideCycles));
}

} // namespace

OvertoneAmplitudeRandomizer::Definition::Definition() = default;
OvertoneAmplitudeRandomizer::Definition::Definition(const Definition& other) = default;
OvertoneAmplitudeRandomizer::Definition& OvertoneAmplitudeRandomizer::Definition::operator=(const Definition& other)
    = default;
OvertoneAmplitudeRandomizer::Definition::~Definition() = default;

std::shared_ptr<Toneforge::Layer> OvertoneAmplitudeRandomizer::Definition::createLayer()
{
    return layerSharing<OvertoneAmplitudeRandomizer>(*this);
}

void OvertoneAmplitudeRandomizer::Definition::setRange(float range)
{
    DefinitionLock lock(*this);
    m_range = range;
}

void OvertoneAmplitudeRandomizer::Definition::setRate(float rate)
{
    DefinitionLock lock(*this);
    m_rate = rate;
}

void OvertoneAmplitudeRandomizer::Definition::writeParameters(Wirepack::WriteStream& stream) const
{
    DefinitionLock lock(*this);
    stream.write<float>(m_range);
    stream.write<float>(m_rate);
}

bool OvertoneAmplitudeRandomizer::Definition::readParameters(Wirepack::ReadStream& stream)
{
    DefinitionLock lock(*this);
    PayloadReader reader(stream);
    const float range = reader.readFloat();
    const float rate = reader.readFloat();
    // Both values are read before either is stored, so a failed read leaves the old pair in place.
    if (!reader.ok()) {
        Basalt::Trace::error("OvertoneAmplitudeRandomizer::Definition::readParameters # Could not read range and rate");
        return false;
    }
    m_range = range;
    m_rate = rate;
    return true;
}

OvertoneAmplitudeRandomizer::OvertoneAmplitudeRandomizer()
    : m_random(Mathic::RandomUniform::randomSeed())
{ }

OvertoneAmplitudeRandomizer::OvertoneAmplitudeRandomizer(const OvertoneAmplitudeRandomizer& other) = default;
OvertoneAmplitudeRandomizer& OvertoneAmplitudeRandomizer::operator=(const OvertoneAmplitudeRandomizer& other) = default;
OvertoneAmplitudeRandomizer::~OvertoneAmplitudeRandomizer() = default;

void OvertoneAmplitudeRandomizer::setDefinition(std::shared_ptr<Definition> definition)
{
    m_definition = std::move(definition);
}

void OvertoneAmplitudeRandomizer::noteOn(Toneforge::Voice&, const Toneforge::NoteOn&, const Toneforge::Context&) { }

void OvertoneAmplitudeRandomizer::startGlide(OvertoneState& state, float rate, float range, float cycleSeconds)
{
    // The jitter is drawn first, then the target.
    const float jitter = m_random.randXX(0.1f);
    // A rate of 2 with a jitter of 0.05 gives 0.5 * 1.05 = 0.525 s. The caller has already ruled
    // out a rate of zero.
    const float interval = (1.0f / rate) * (1.0f + jitter);
    const int cycles = cyclesOf(interval, cycleSeconds);
    state.target = 1.0f + m_random.randXX(range);
    // The overshoot of the interval that ended carries over.
    state.secondsLeft += interval;
    // An interval shorter than one cycle has no steps to divide by, so the factor jumps to the
    // target at once. Otherwise the step starts from the current factor, even if the previous
    // glide had not finished, so the factor moves on without a jump.
    if (cycles != 0) {
        state.step = float((double(state.target) - double(state.current)) / cycles);
    } else {
        state.current = state.target;
        state.step = 0.0f;
    }
    state.cyclesLeft = cycles;
}

void OvertoneAmplitudeRandomizer::update(Toneforge::Voice& voice, const Toneforge::Context& context)
{
    if (!m_definition)
        return;
    const float rate = m_definition->rate();
    const float range = m_definition->range();
    // Without a positive rate no interval can be drawn, and a range that is not a finite number
    // draws targets that are none either: the amplitudes then pass unchanged.
    if (!(rate > 0.0f) || !std::isfinite(range))
        return;
    const size_t count = voice.overtoneCount();
    // Overtones that remain keep their glide when the count changes.
    m_states.resize(count);
    const float cycleSeconds = context.secondsPerCycle();
    for (size_t i = 0; i < count; ++i) {
        OvertoneState& state = m_states[i];
        state.secondsLeft -= cycleSeconds;
        // The seconds decide when a new glide starts and the cycle count when the running one
        // ends. As the count is rounded down, the factor may rest at its target for a while in
        // between.
        if (state.secondsLeft <= 0.0f)
            startGlide(state, rate, range, cycleSeconds);
        if (state.cyclesLeft != 0) {
            --state.cyclesLeft;
            // The last step lands on the target itself, so rounding errors of the added steps do
            // not pile up.
            if (state.cyclesLeft == 0)
                state.current = state.target;
            else
                state.current += state.step;
        }
        voice.overtoneParameters(i).amplitude *= state.current;
    }
}

} // namespace Timbrekit
