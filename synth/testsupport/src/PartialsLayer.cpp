/*
 * Registers the test layer types through static plug-in objects and implements their callbacks and
 * streaming. A definition creates its layers and is shared by them, so the counters and the probe
 * in it gather the callbacks of every voice that plays it. Each PartialsLayer callback counts
 * first, then runs the probe, and only then touches the voice, so a probe sees the voice as it was
 * before the callback's own change.
 */
#include <ToneforgeTest/PartialsLayer.h>

#include <Toneforge/LayerPlugin.h>
#include <Toneforge/NoteOn.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <QtGlobal>

namespace TestLayers {

using namespace Toneforge;

namespace {

LayerPlugin partialsPlugin(
    typeid(PartialsLayer::Definition), [] { return std::make_shared<PartialsLayer::Definition>(); }, "test.Partials",
    "Partials");
LayerPlugin gainPlugin(
    typeid(GainLayer::Definition), [] { return std::make_shared<GainLayer::Definition>(); }, "test.Gain", "Gain");
LayerPlugin longIdPlugin(
    typeid(LongIdDefinition), [] { return std::make_shared<LongIdDefinition>(); },
    "test.01234567890123456789012345678901234", "Long");

class NullLayer : public Layer
{
public:
    void update(Voice&, const Context&) override { }
};

} // namespace

// shared_from_this() needs the definition to be owned by a shared_ptr already; one on the stack
// would throw std::bad_weak_ptr here.
std::shared_ptr<Layer> PartialsLayer::Definition::createLayer()
{
    return std::make_shared<PartialsLayer>(std::static_pointer_cast<Definition>(shared_from_this()));
}

// The order and widths must match readParameters(): the count, then two floats and an int32 for
// each partial, then the note-off flag.
void PartialsLayer::Definition::writeParameters(Wirepack::WriteStream& stream) const
{
    stream.write<qint32>(qint32(partials.size()));
    for (const Partial& partial : partials) {
        stream.write<float>(partial.multiple);
        stream.write<float>(partial.amplitude);
        stream.write<qint32>(partial.isSinusoid ? 1 : 0);
    }
    stream.write<qint32>(finishOnNoteOff ? 1 : 0);
}

bool PartialsLayer::Definition::readParameters(Wirepack::ReadStream& stream)
{
    bool ok = false;
    const qint32 count = stream.read<qint32>(&ok);
    // The upper bound keeps a corrupt count from causing a huge allocation. A count of 0 is
    // accepted and gives an empty list.
    if (!ok || count < 0 || count > 1000)
        return false;
    // Reads into a local list, so a stream that ends early leaves the definition's own values as
    // they were.
    std::vector<Partial> read(static_cast<size_t>(count));
    for (Partial& partial : read) {
        bool itemsOk[3] = {};
        partial.multiple = stream.read<float>(&itemsOk[0]);
        partial.amplitude = stream.read<float>(&itemsOk[1]);
        partial.isSinusoid = stream.read<qint32>(&itemsOk[2]) != 0;
        if (!itemsOk[0] || !itemsOk[1] || !itemsOk[2])
            return false;
    }
    const qint32 finish = stream.read<qint32>(&ok);
    if (!ok)
        return false;
    partials = read;
    finishOnNoteOff = finish != 0;
    return true;
}

void PartialsLayer::setPartials(Voice& voice)
{
    const std::vector<Partial>& partials = m_definition->partials;
    // The count is set first, because the loop then writes into the voice's overtones by index.
    // Frequencies are worked out from the current fundamental on each call, so update() follows a
    // voice whose pitch moves.
    voice.setOvertoneCount(partials.size());
    for (size_t i = 0; i < partials.size(); ++i) {
        Voice::OverToneParameters& parameters = voice.overtoneParameters(i);
        parameters.frequency = voice.fundamentalFrequency() * partials[i].multiple;
        parameters.amplitude = partials[i].amplitude;
        parameters.isSinusoid = partials[i].isSinusoid;
    }
}

void PartialsLayer::prepareForOperation(Voice&, const Context&)
{
    ++m_definition->preparations;
    if (m_definition->probe)
        m_definition->probe("prepareForOperation");
}

void PartialsLayer::noteOn(Voice& voice, const NoteOn&, const Context&)
{
    ++m_definition->noteOns;
    if (m_definition->probe)
        m_definition->probe("noteOn");
    setPartials(voice);
}

void PartialsLayer::noteOff(Voice& voice, const NoteOff&, const Context&)
{
    ++m_definition->noteOffs;
    if (m_definition->probe)
        m_definition->probe("noteOff");
    // With the flag off the voice is left sounding, and later updates go on setting its partials.
    if (m_definition->finishOnNoteOff)
        voice.finish();
}

void PartialsLayer::update(Voice& voice, const Context&)
{
    ++m_definition->updates;
    if (m_definition->probe)
        m_definition->probe("update");
    setPartials(voice);
}

void GainLayer::Definition::writeParameters(Wirepack::WriteStream& stream) const
{
    stream.write<qint32>(code);
}

bool GainLayer::Definition::readParameters(Wirepack::ReadStream& stream)
{
    bool ok = false;
    code = stream.read<qint32>(&ok);
    return ok;
}

std::shared_ptr<Layer> UnregisteredDefinition::createLayer()
{
    return std::make_shared<NullLayer>();
}

// LongIdDefinition inherits this payload together with the NullLayer from createLayer().
void UnregisteredDefinition::writeParameters(Wirepack::WriteStream& stream) const
{
    stream.write<qint32>(99);
}

std::shared_ptr<PartialsLayer::Definition> makePartials(std::vector<Partial> partials)
{
    auto definition = std::make_shared<PartialsLayer::Definition>();
    definition->partials = std::move(partials);
    return definition;
}

} // namespace TestLayers
