/*
 * Keeps a copy of a voice's overtones as they stand when the layer is called, and leaves the voice
 * itself unchanged. Note-on, note-off and the regular update all go through update(), so the copy
 * is renewed at each of them and holds only the latest state.
 */
#include <Timbrekit/OvertoneMemory.h>

#include <Basalt/Trace.h>

namespace Timbrekit {

OvertoneMemory::Definition::Definition() = default;
OvertoneMemory::Definition::Definition(const Definition& other) = default;
OvertoneMemory::Definition& OvertoneMemory::Definition::operator=(const Definition& other) = default;
OvertoneMemory::Definition::~Definition() = default;

std::shared_ptr<Toneforge::Layer> OvertoneMemory::Definition::createLayer()
{
    // The definition has no settings, so the layer gets no link back to it.
    return std::make_shared<OvertoneMemory>();
}

void OvertoneMemory::Definition::writeParameters(Wirepack::WriteStream&) const { }

// Succeeds without consuming a byte, which matches writeParameters() writing none.
bool OvertoneMemory::Definition::readParameters(Wirepack::ReadStream&)
{
    return true;
}

OvertoneMemory::OvertoneMemory() = default;
OvertoneMemory::OvertoneMemory(const OvertoneMemory& other) = default;
OvertoneMemory& OvertoneMemory::operator=(const OvertoneMemory& other) = default;
OvertoneMemory::~OvertoneMemory() = default;

void OvertoneMemory::prepareForOperation(Toneforge::Voice&, const Toneforge::Context&) { }

void OvertoneMemory::noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn&, const Toneforge::Context& context)
{
    Basalt::Trace::debug("OvertoneMemory::noteOn");
    update(voice, context);
}

void OvertoneMemory::noteOff(Toneforge::Voice& voice, const Toneforge::NoteOff&, const Toneforge::Context& context)
{
    Basalt::Trace::debug("OvertoneMemory::noteOff");
    update(voice, context);
}

void OvertoneMemory::update(Toneforge::Voice& voice, const Toneforge::Context&)
{
    // Assignment reuses the copy's storage once it has held as many overtones.
    m_overtones = voice.overtones();
}

} // namespace Timbrekit
