#pragma once

#include <Audioweave/AudioDriver.h>
#include <Audioweave/DSPNetwork.h>

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>
#include <vector>

namespace Audioweave {

class Module;

// A module as the graph worker keeps it.
struct GraphNode
{
    std::shared_ptr<Module> module;
    QByteArray id;
    bool end = false;
    QList<DSPNetwork::NewConnection> connections;
    int inputs = 0;
    int outputs = 0;
};

// What the audio thread runs: the modules in order with every buffer they read and write, made by
// the worker in one piece so that the audio thread only follows pointers. A plan never changes once
// handed over; the worker makes a new one for every change of the graph.
class GraphPlan
{
public:
    struct Feed
    {
        int targetChannel;
        const float* source;
    };

    struct Node
    {
        Module* module;
        bool end;
        int inputCount;
        int outputCount;
        float** inputs;
        float** outputs;
        std::size_t firstFeed;
        std::size_t endFeed;
    };

    GraphPlan(std::uint64_t generation, const AudioDriver::Format& format, const std::vector<GraphNode>& model);

    // Audio thread: a node's input buffers from the outputs that feed them (silence where none).
    void fillInputs(const Node& node, int frames);
    // Audio thread: the end nodes' outputs into the interleaved device output.
    void mixEndOutputs(float* output, int frames) const;

    const std::uint64_t generation;
    const int blockFrames;
    const int deviceInputs;
    const int deviceOutputs;

    std::vector<float*> collector;
    std::vector<Node> nodes;

private:
    // Keeps the modules alive while the audio thread may still run them.
    std::vector<std::shared_ptr<Module>> m_owners;
    std::vector<float> m_storage;
    std::vector<float*> m_pointers;
    std::vector<Feed> m_feeds;
};

} // namespace Audioweave
