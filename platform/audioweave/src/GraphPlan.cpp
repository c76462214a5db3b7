/*
 * Lays out one plan of the graph: the audio buffers and channel pointers sit in two flat blocks
 * that are sized once, and the connections of each node become a sorted run of feeds. The
 * constructor does the allocating, so fillInputs and mixEndOutputs only copy, clear and add
 * samples. For each block, fillInputs comes before a node's process call and mixEndOutputs after
 * the last node.
 */
#include "GraphPlan.h"

#include <Audioweave/Module.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace Audioweave {

GraphPlan::GraphPlan(std::uint64_t generation, const AudioDriver::Format& format, const std::vector<GraphNode>& model)
    : generation(generation)
    , blockFrames(std::max(1, format.blockFrames))
    , deviceInputs(format.inputChannels)
    , deviceOutputs(format.outputChannels)
{
    // Two device inputs and one node with one input and two outputs need five buffers; at 256
    // frames that is 1280 floats, with three pointers. The counts match what is handed out below,
    // so the pointers stay inside the blocks.
    std::size_t bufferCount = static_cast<std::size_t>(deviceInputs);
    std::size_t pointerCount = 0;
    for (const GraphNode& node : model) {
        bufferCount += static_cast<std::size_t>(node.inputs + node.outputs);
        pointerCount += static_cast<std::size_t>(node.inputs + node.outputs);
    }
    m_storage.assign(bufferCount * static_cast<std::size_t>(blockFrames), 0.0f);
    m_pointers.assign(pointerCount, nullptr);

    float* nextBuffer = m_storage.data();
    auto takeBuffer = [&]() {
        float* buffer = nextBuffer;
        nextBuffer += blockFrames;
        return buffer;
    };
    for (int channel = 0; channel < deviceInputs; ++channel)
        collector.push_back(takeBuffer());

    // Reserved, so that the pointers kept in byId stay valid.
    nodes.reserve(model.size());
    std::map<QByteArray, const Node*> byId;
    float** nextPointer = m_pointers.data();
    for (const GraphNode& source : model) {
        Node node{source.module.get(), source.end, source.inputs, source.outputs, nextPointer,
            nextPointer + source.inputs, m_feeds.size(), m_feeds.size()};
        nextPointer += source.inputs + source.outputs;
        // The output pointers follow the input pointers, so one loop gives every channel its buffer.
        for (int channel = 0; channel < source.inputs + source.outputs; ++channel)
            node.inputs[channel] = takeBuffer();

        // A connection whose source has left the graph, or a device input that does not exist, is
        // silence.
        std::vector<Feed> feeds;
        // byId holds only the nodes built so far, so a source later in the model counts as absent,
        // like one that has left.
        for (const DSPNetwork::NewConnection& connection : source.connections) {
            const float* from = nullptr;
            if (connection.sourceId == DSPNetwork::inCollectId()) {
                if (connection.sourceChannel < deviceInputs)
                    from = collector[connection.sourceChannel];
            } else if (const auto found = byId.find(connection.sourceId); found != byId.end()) {
                if (connection.sourceChannel < found->second->outputCount)
                    from = found->second->outputs[connection.sourceChannel];
            }
            if (from && connection.targetChannel < source.inputs)
                feeds.push_back(Feed{connection.targetChannel, from});
        }
        // fillInputs walks the channels upwards once and needs the feeds in that order.
        std::stable_sort(
            feeds.begin(), feeds.end(), [](const Feed& a, const Feed& b) { return a.targetChannel < b.targetChannel; });
        m_feeds.insert(m_feeds.end(), feeds.begin(), feeds.end());
        node.endFeed = m_feeds.size();
        nodes.push_back(node);
        byId[source.id] = &nodes.back();
        // Node keeps a raw pointer; this shared one keeps the module alive as long as the plan.
        m_owners.push_back(source.module);
    }
}

// With three inputs and feeds for channels 0, 0 and 2, channel 0 is copied and then added to,
// channel 1 is cleared and channel 2 is copied. The first feed must overwrite, because the buffer
// still holds the last block.
void GraphPlan::fillInputs(const Node& node, int frames)
{
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(frames);
    int nextChannel = 0;
    for (std::size_t index = node.firstFeed; index < node.endFeed; ++index) {
        const Feed& feed = m_feeds[index];
        while (nextChannel < feed.targetChannel)
            std::memset(node.inputs[nextChannel++], 0, bytes);
        if (feed.targetChannel == nextChannel) {
            std::memcpy(node.inputs[nextChannel++], feed.source, bytes);
            continue;
        }
        float* target = node.inputs[feed.targetChannel];
        for (int frame = 0; frame < frames; ++frame)
            target[frame] += feed.source[frame];
    }
    while (nextChannel < node.inputCount)
        std::memset(node.inputs[nextChannel++], 0, bytes);
}

void GraphPlan::mixEndOutputs(float* output, int frames) const
{
    std::memset(output, 0, sizeof(float) * static_cast<std::size_t>(frames) * deviceOutputs);
    for (const Node& node : nodes) {
        if (!node.end || node.outputCount == 0)
            continue;
        // A single output goes to all device channels. Otherwise channels pair up by number: four
        // outputs on a stereo device lose the last two, and two outputs on four channels add
        // nothing to the others.
        const bool monoToAll = node.outputCount == 1;
        const int channels = monoToAll ? deviceOutputs : std::min(node.outputCount, deviceOutputs);
        for (int channel = 0; channel < channels; ++channel) {
            const float* source = node.outputs[monoToAll ? 0 : channel];
            for (int frame = 0; frame < frames; ++frame)
                output[frame * deviceOutputs + channel] += source[frame];
        }
    }
}

} // namespace Audioweave
