/*
 * Shifts the overtones of a voice by multiplying each frequency with a factor drawn from two
 * curves. One curve gives the stretch by overtone index, the other gives how strongly it applies
 * by fundamental frequency. The curves belong to the definition and are read and replaced under
 * its lock, so a change reaches a layer that uses the definition at its next factor.
 */
#include <Timbrekit/OvertoneStretcher.h>

#include "DefinitionLock.h"
#include "LayerFrame.h"

#include <Toneforge/Voice.h>

namespace Timbrekit {

OvertoneStretcher::Definition::Definition() = default;
OvertoneStretcher::Definition::Definition(const Definition& other) = default;
OvertoneStretcher::Definition& OvertoneStretcher::Definition::operator=(const Definition& other) = default;
OvertoneStretcher::Definition::~Definition() = default;

std::shared_ptr<Toneforge::Layer> OvertoneStretcher::Definition::createLayer()
{
    return layerSharing<OvertoneStretcher>(*this);
}

// Blends between no change and the full stretch. A weight of 0.5 and a stretch of 1.02 give 0.5 *
// 1.02 + 0.5 = 1.01. Without a stretch curve the factor is 1; without a weight curve the stretch
// applies in full at every fundamental.
float OvertoneStretcher::Definition::calculateStretchFactor(float baseHz, int index) const
{
    DefinitionLock lock(*this);
    if (m_stretchMapping.isEmpty())
        return 1.0f;
    const float weight = m_weightMapping.isEmpty() ? 1.0f : m_weightMapping.interpolateValueLinear(baseHz);
    const float stretch = m_stretchMapping.interpolateValueLinear(float(index));
    return weight * stretch + (1.0f - weight);
}

void OvertoneStretcher::Definition::setWeightMapping(const Tonemath::Math::Mapping1D<float>& mapping)
{
    DefinitionLock lock(*this);
    m_weightMapping = mapping;
}

void OvertoneStretcher::Definition::setStretchMapping(const Tonemath::Math::Mapping1D<float>& mapping)
{
    DefinitionLock lock(*this);
    m_stretchMapping = mapping;
}

void OvertoneStretcher::Definition::writeParameters(Wirepack::WriteStream& stream) const
{
    DefinitionLock lock(*this);
    // The order is part of the format: readParameters() expects the weight curve first.
    m_weightMapping.write(stream);
    m_stretchMapping.write(stream);
}

bool OvertoneStretcher::Definition::readParameters(Wirepack::ReadStream& stream)
{
    DefinitionLock lock(*this);
    // The stretch curve is read only behind a complete weight curve, and both are taken over
    // together, so a broken payload leaves the definition as it was.
    Tonemath::Math::Mapping1D<float> weight;
    Tonemath::Math::Mapping1D<float> stretch;
    if (!weight.read(stream) || !stretch.read(stream))
        return false;
    m_weightMapping = std::move(weight);
    m_stretchMapping = std::move(stretch);
    return true;
}

OvertoneStretcher::OvertoneStretcher() = default;
OvertoneStretcher::OvertoneStretcher(const OvertoneStretcher& other) = default;
OvertoneStretcher& OvertoneStretcher::operator=(const OvertoneStretcher& other) = default;
OvertoneStretcher::~OvertoneStretcher() = default;

void OvertoneStretcher::setDefinition(std::shared_ptr<Definition> definition)
{
    m_definition = std::move(definition);
}

// Multiplies in place, so a second call on the same frequencies would stretch them twice. Without
// a definition the voice stays as it is.
void OvertoneStretcher::update(Toneforge::Voice& voice, const Toneforge::Context&)
{
    if (!m_definition)
        return;
    // Read once ahead of the loop, so that one pass weighs all overtones by the same fundamental.
    const float fundamental = voice.fundamentalFrequency();
    const size_t count = voice.overtoneCount();
    for (size_t i = 0; i < count; ++i)
        voice.overtoneParameters(i).frequency *= m_definition->calculateStretchFactor(fundamental, int(i));
}

} // namespace Timbrekit
