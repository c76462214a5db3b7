#pragma once

#include <Audioweave/Module.h>

namespace Audioweave {

// What the graph changes in a module behind its public interface.
class ModuleGraphAccess
{
public:
    static void setChannelCounts(Module& module, int inputs, int outputs)
    {
        module.m_inputCount = inputs;
        module.m_outputCount = outputs;
    }
    static void setSampleRate(Module& module, int rate) { module.m_sampleRate = rate; }
    static void markDone(Module& module) { module.m_done.store(true, std::memory_order_relaxed); }
    // True when the module was not in a graph before.
    static bool enterGraph(Module& module) { return !module.m_inGraph.exchange(true); }
    static void leaveGraph(Module& module) { module.m_inGraph.store(false); }
};

} // namespace Audioweave
