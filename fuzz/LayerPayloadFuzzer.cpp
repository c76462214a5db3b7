// The payload of each layer type. The first byte picks the type among the registered ones, the rest
// is its payload. A payload that reads writes one that reads again to the same bytes, and the layer
// plays behind a harmonic first layer without a sample that is not a number.

#include "FuzzSupport.h"

#include <Timbrekit/HarmonicOvertones.h>
#include <Toneforge/Context.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using Toneforge::LayerDefinition;
using Toneforge::LayerPlugin;

namespace {

// Sorted by id, since the order of registration can change with the link order. The same first
// byte then picks the same type as long as the set of types stays the same; a new type may shift
// the choice for saved inputs.
std::vector<LayerPlugin*> sortedPlugins()
{
    std::vector<LayerPlugin*> plugins = LayerPlugin::plugins();
    std::sort(plugins.begin(), plugins.end(),
        [](const LayerPlugin* a, const LayerPlugin* b) { return std::strcmp(a->id().c_str(), b->id().c_str()) < 0; });
    return plugins;
}

// A layer that was read must also be writable, so a failed write stops the run.
QByteArray written(const LayerDefinition& definition)
{
    QByteArray bytes;
    Wirepack::WriteStream out(bytes);
    KORV_FUZZ_CHECK(definition.write(out));
    return out.data();
}

void play(const std::shared_ptr<LayerDefinition>& layer)
{
    auto definition = std::make_shared<Toneforge::SoundDefinition>();
    definition->addLayerToBack(std::make_shared<Timbrekit::HarmonicOvertones::Definition>());
    definition->addLayerToBack(layer);
    Toneforge::Context context;
    const std::shared_ptr<Toneforge::Sound> sound = definition->createSound(1);
    sound->setSpaceEngineMono();
    sound->prepareForOperation(context);
    sound->noteOn(Toneforge::NoteOn(0, 60, 0.8f, 1.0f), context);
    for (int cycle = 0; cycle < 12; ++cycle) {
        // Releases the note halfway, so both the held and the released sound are checked.
        if (cycle == 6)
            sound->noteOff(Toneforge::NoteOff(0, 60, 0.0f), context);
        sound->prepareForCycle(context);
        for (int i = 0; i < context.samplesPerCycle(); ++i) {
            float frame[2] = {0.0f, 0.0f};
            sound->synthesizeOneSample(frame, context);
            // The sound is set to mono above, so only the first channel is checked.
            KORV_FUZZ_CHECK(std::isfinite(frame[0]));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KorvFuzz::quietTraces();
    // Built at the first input, when the static registrations have run, and kept for all later
    // ones.
    static const std::vector<LayerPlugin*> plugins = sortedPlugins();
    if (size < 1 || plugins.empty())
        return 0;
    // Wraps round the list, so every byte picks a type: with 5 types, byte 7 picks index 2. The
    // check for an empty list above also keeps this from dividing by zero.
    const LayerPlugin* plugin = plugins[data[0] % plugins.size()];
    QByteArray frame;
    Wirepack::WriteStream framing(frame);
    // The id goes in front of the payload, so that create2() reads the chosen type instead of
    // depending on the fuzzer to hit a valid id.
    framing.writeStrId(plugin->id());
    // An input of one byte leaves an empty payload, which is tried as well.
    framing.writeRawData(data + 1, unsigned(size - 1));
    const QByteArray bytes = framing.data();

    Wirepack::ReadStream in(bytes);
    const std::shared_ptr<LayerDefinition> layer = LayerDefinition::create2(in);
    // A refused payload is an ordinary end; from here on, a failure is a finding.
    if (!layer)
        return 0;
    const QByteArray first = written(*layer);
    Wirepack::ReadStream again(first);
    const std::shared_ptr<LayerDefinition> copy = LayerDefinition::create2(again);
    KORV_FUZZ_CHECK(copy);
    // The second writing is compared with the first and not with the input, which may encode the
    // same layer in another way.
    KORV_FUZZ_CHECK(written(*copy) == first);
    play(layer);
    return 0;
}
