/*
 * Scales the overtones of a voice by a gain read from a frequency curve. update multiplies each
 * overtone's amplitude by what calculateGain finds at that overtone's frequency, so frequencies
 * and amplitudes must already have been set by something that ran before it.
 */
#include <Timbrekit/Equalizer.h>

#include "DefinitionLock.h"
#include "LayerFrame.h"

#include <Toneforge/Voice.h>

namespace Timbrekit {

Equalizer::Definition::Definition() = default;
Equalizer::Definition::Definition(const Definition& other) = default;
Equalizer::Definition& Equalizer::Definition::operator=(const Definition& other) = default;
Equalizer::Definition::~Definition() = default;

std::shared_ptr<Toneforge::Layer> Equalizer::Definition::createLayer()
{
    return layerSharing<Equalizer>(*this);
}

float Equalizer::Definition::calculateGain(float hz) const
{
    // An empty curve means no change rather than silence: a gain of 1 leaves the amplitude as it
    // was.
    if (m_mapping.isEmpty())
        return 1.0f;
    return m_mapping.interpolateValueLinear(hz);
}

void Equalizer::Definition::setMapping(const Tonemath::Math::Mapping1D<float>& mapping)
{
    // Replacing the curve under the lock keeps a sounding voice from interpolating in one that is
    // half copied.
    DefinitionLock lock(*this);
    m_mapping = mapping;
}

// Reads and writes rely on the sound definition, which holds the shared mutex around them.
void Equalizer::Definition::writeParameters(Wirepack::WriteStream& stream) const
{
    m_mapping.write(stream);
}

bool Equalizer::Definition::readParameters(Wirepack::ReadStream& stream)
{
    return m_mapping.read(stream);
}

Equalizer::Equalizer() = default;
Equalizer::Equalizer(const Equalizer& other) = default;
Equalizer& Equalizer::operator=(const Equalizer& other) = default;
Equalizer::~Equalizer() = default;

void Equalizer::setDefinition(std::shared_ptr<Definition> definition)
{
    m_definition = std::move(definition);
}

void Equalizer::update(Toneforge::Voice& voice, const Toneforge::Context&)
{
    // A layer without a definition leaves the voice untouched.
    if (!m_definition)
        return;
    const size_t count = voice.overtoneCount();
    for (size_t i = 0; i < count; ++i) {
        Toneforge::Voice::OverToneParameters& parameters = voice.overtoneParameters(i);
        parameters.amplitude *= m_definition->calculateGain(parameters.frequency);
    }
}

} // namespace Timbrekit
