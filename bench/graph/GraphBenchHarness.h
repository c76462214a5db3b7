#pragma once

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/Module.h>
#include <Audioweave/OfflineDriver.h>

#include <memory>
#include <stdexcept>

namespace GraphBench {

// The graph on a pumped offline driver (no files): a benchmark adds its modules, then times pump(),
// one block per call, on the benchmark's own thread.
class PumpedGraph
{
public:
    explicit PumpedGraph(int blockFrames)
        : m_network(Audioweave::DSPNetwork::instance())
    {
        Audioweave::OfflineDriver::Settings settings;
        settings.blockFrames = blockFrames;
        m_driver = std::make_shared<Audioweave::OfflineDriver>(settings);
        if (!m_network->startDriver(m_driver))
            throw std::runtime_error("the offline driver did not start");
    }

    ~PumpedGraph() { m_network->stopDriver(); }

    // Returns once the module runs (pumping blocks until the graph has taken it in).
    void add(const Audioweave::DSPNetwork::Item& item)
    {
        QFuture<bool> added = m_network->addModule(item);
        while (!added.isFinished()) {
            m_network->waitForChanges();
            m_driver->pump(1);
            m_network->waitForChanges();
        }
        if (!added.result())
            throw std::runtime_error("the graph refused a module");
    }

    void pump() { m_driver->pump(1); }

    Audioweave::DSPNetwork& network() { return *m_network; }

private:
    std::shared_ptr<Audioweave::DSPNetwork> m_network;
    std::shared_ptr<Audioweave::OfflineDriver> m_driver;
};

} // namespace GraphBench
