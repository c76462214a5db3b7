/*
 * Gives a voice its overtones from a table whose rows hold a multiple of the fundamental, an
 * amplitude and a sinusoid or noise flag. The table is filled as a plain series, from the wizard
 * parameters or from a stream, and single rows can be changed afterwards. update copies it into
 * the voice under the same lock that the edits take, so a voice sees the table before or after a
 * change but not in between. Noise rows need Sinusoid's noise tables, which the filling methods
 * prepare.
 */
#include <Timbrekit/HarmonicOvertones.h>

#include "DefinitionLock.h"
#include "LayerFrame.h"
#include "PayloadReader.h"

#include <Toneforge/Sinusoid.h>
#include <Toneforge/Voice.h>

#include <Basalt/Trace.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>
#include <cmath>

namespace Timbrekit {

namespace {

// Bounds for both multiple and amplitude after a single edit. The lower one lies above zero
// because a row that reached 0 could not be scaled up again by any factor.
constexpr float minimumChange = 0.01f;
constexpr float maximumChange = 100.0f;

float heldInRange(float value)
{
    return std::clamp(value, minimumChange, maximumChange);
}

bool hasNoise(const std::vector<HarmonicOvertones::OvertonePerIndex>& overtones)
{
    return std::any_of(overtones.begin(), overtones.end(),
        [](const HarmonicOvertones::OvertonePerIndex& overtone) { return !overtone.isSinusoid; });
}

} // namespace

HarmonicOvertones::WizardParameters::~WizardParameters() = default;

HarmonicOvertones::Definition::Definition() = default;
HarmonicOvertones::Definition::Definition(const Definition& other) = default;
HarmonicOvertones::Definition& HarmonicOvertones::Definition::operator=(const Definition& other) = default;
HarmonicOvertones::Definition::~Definition() = default;

std::shared_ptr<Toneforge::Layer> HarmonicOvertones::Definition::createLayer()
{
    return layerSharing<HarmonicOvertones>(*this);
}

void HarmonicOvertones::Definition::createHarmonicSeries(int count, float first, float last, bool sinusoid)
{
    // Building the noise tables takes a while; the sounds of this definition go on playing meanwhile.
    if (!sinusoid)
        Toneforge::Sinusoid::initNoiseTables();
    DefinitionLock lock(*this);
    // A negative count empties the table, and the loop below then does not run.
    m_overtones.assign(size_t(std::max(count, 0)), OvertonePerIndex{});
    for (int i = 0; i < count; ++i) {
        const float towardsLast = float(i) / float(count + 1);
        OvertonePerIndex& overtone = m_overtones[size_t(i)];
        overtone.multiple = float(i + 1);
        overtone.amplitude = (1.0f - towardsLast) * first + towardsLast * last;
        overtone.isSinusoid = sinusoid;
    }
}

void HarmonicOvertones::Definition::applyWizardParameters()
{
    const WizardParameters& wizard = m_wizardParameters;
    if (wizard.noise)
        Toneforge::Sinusoid::initNoiseTables();
    DefinitionLock lock(*this);
    m_overtones.clear();
    Basalt::Trace::debug("HarmonicOvertones::Definition::applyWizardParameters # %f %f", double(wizard.oddLevel),
        double(wizard.evenLevel));
    for (int i = 0; i < wizard.overtoneCount; ++i) {
        OvertonePerIndex overtone;
        // The first overtone stays at 1 whatever the stretch, as 1 to any power is 1. A stretch of
        // 1 gives whole multiples; 1.01 moves the second overtone from 2 to about 2.014.
        overtone.multiple = std::pow(float(i + 1), wizard.overtoneStretch);
        const float level = i % 2 == 1 ? wizard.oddLevel : wizard.evenLevel;
        // highAttenuation is added, and its full value is reached at i = 9, the tenth overtone.
        // With a level of 0 and a highAttenuation of -18, i = 5 gets -10 dB and so an amplitude of
        // 0.1.
        const float dB = level + float(i) * wizard.highAttenuation / 9.0f;
        // A tenth of the level as the exponent: the wizard's levels are power decibels.
        overtone.amplitude = std::pow(10.0f, dB * 0.1f);
        overtone.isSinusoid = !wizard.noise;
        Basalt::Trace::debug("HarmonicOvertones::Definition::applyWizardParameters # [%d] => %f %f %d", i,
            double(overtone.multiple), double(overtone.amplitude), overtone.isSinusoid ? 1 : 0);
        m_overtones.push_back(overtone);
    }
}

// Returns a pointer into the table, or null for an index outside it. The edits below take the lock
// first and use the pointer only while holding it, since refilling the table invalidates it.
HarmonicOvertones::OvertonePerIndex* HarmonicOvertones::Definition::overtone(int index)
{
    if (index < 0 || size_t(index) >= m_overtones.size())
        return nullptr;
    return &m_overtones[size_t(index)];
}

void HarmonicOvertones::Definition::pitchChange(int index, float factor)
{
    DefinitionLock lock(*this);
    if (OvertonePerIndex* changed = overtone(index))
        changed->multiple = heldInRange(changed->multiple * factor);
}

void HarmonicOvertones::Definition::volumeChange(int index, float factor)
{
    DefinitionLock lock(*this);
    if (OvertonePerIndex* changed = overtone(index))
        changed->amplitude = heldInRange(changed->amplitude * factor);
}

// A value of 0 is raised to 0.01, so this cannot silence an overtone completely.
void HarmonicOvertones::Definition::volumeSet(int index, float value)
{
    DefinitionLock lock(*this);
    if (OvertonePerIndex* changed = overtone(index))
        changed->amplitude = heldInRange(value);
}

void HarmonicOvertones::Definition::writeParameters(Wirepack::WriteStream& stream) const
{
    DefinitionLock lock(*this);
    // The count comes first, then the rows; readParameters depends on this order and on these
    // field types.
    stream.write<qint32>(qint32(m_overtones.size()));
    for (const OvertonePerIndex& overtone : m_overtones) {
        stream.write<float>(overtone.multiple);
        stream.write<float>(overtone.amplitude);
        stream.write<qint32>(overtone.isSinusoid ? 1 : 0);
    }
}

bool HarmonicOvertones::Definition::readParameters(Wirepack::ReadStream& stream)
{
    DefinitionLock lock(*this);
    PayloadReader reader(stream);
    const qint32 count = reader.readCount(maxOvertones, 2 * sizeof(float) + sizeof(qint32));
    if (!reader.ok()) {
        Basalt::Trace::error("HarmonicOvertones::Definition::readParameters # Invalid overtone count %d", count);
        return false;
    }
    // Rows go into a local vector that is moved in after the last check, so a stream that breaks
    // off leaves the old table in place.
    std::vector<OvertonePerIndex> overtones(static_cast<size_t>(count));
    for (OvertonePerIndex& overtone : overtones) {
        overtone.multiple = reader.readFloat();
        overtone.amplitude = reader.readFloat();
        overtone.isSinusoid = reader.readInt() != 0;
    }
    if (!reader.ok())
        return false;
    m_overtones = std::move(overtones);
    if (hasNoise(m_overtones))
        Toneforge::Sinusoid::initNoiseTables();
    return true;
}

HarmonicOvertones::HarmonicOvertones() = default;
HarmonicOvertones::HarmonicOvertones(const HarmonicOvertones& other) = default;
HarmonicOvertones& HarmonicOvertones::operator=(const HarmonicOvertones& other) = default;
HarmonicOvertones::~HarmonicOvertones() = default;

void HarmonicOvertones::setDefinition(std::shared_ptr<Definition> definition)
{
    m_definition = std::move(definition);
}

void HarmonicOvertones::noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn&, const Toneforge::Context& context)
{
    update(voice, context);
}

void HarmonicOvertones::update(Toneforge::Voice& voice, const Toneforge::Context&)
{
    if (!m_definition)
        return;
    // Held through the loop so that the count and the rows come from one state of the table.
    DefinitionLock lock(*m_definition);
    const std::vector<OvertonePerIndex>& overtones = m_definition->overtTones();
    voice.setOvertoneCount(overtones.size());
    const float fundamental = voice.fundamentalFrequency();
    const float velocity = voice.velocity();
    for (size_t i = 0; i < overtones.size(); ++i) {
        Toneforge::Voice::OverToneParameters& parameters = voice.overtoneParameters(i);
        parameters.frequency = fundamental * overtones[i].multiple;
        // Assigned, not multiplied: what an earlier layer left is replaced, so a layer that scales
        // amplitudes, as Equalizer does, has to run after this one. An amplitude of 0.5 at
        // velocity 0.8 gives 0.4.
        parameters.amplitude = overtones[i].amplitude * velocity;
        parameters.isSinusoid = overtones[i].isSinusoid;
    }
}

} // namespace Timbrekit
