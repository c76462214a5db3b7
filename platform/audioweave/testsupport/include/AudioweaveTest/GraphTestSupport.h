#pragma once

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/Module.h>
#include <Audioweave/OfflineDriver.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace AudioweaveTest {

// How long a test lets the graph's worker settle. Generous: under the sanitizers and a loaded
// machine the worker can be slow, and a wait that gives up early leaves the block unpumped and the
// modules' futures unfulfilled.
constexpr int settleTimeoutMilliseconds = 120000;

// What the modules of one test did, in order, from whichever thread.
class Journal
{
public:
    void add(QByteArray entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<QByteArray> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_entries;
};

// A module whose every step can be shaped by the test: the channel counts it prepares, a prepare
// that refuses or throws, and what it writes per block. It writes "<id>:<step>" to the journal and
// keeps its inputs of the last block.
class ProbeModule : public Audioweave::Module
{
public:
    enum class Prepare { Succeed, Refuse, Throw };

    ProbeModule(QByteArray id, Journal* journal, int inputs = 0, int outputs = 1)
        : m_journal(journal)
        , m_inputs(inputs)
        , m_outputs(outputs)
    {
        setId(id);
    }
    ~ProbeModule() override
    {
        if (m_journal)
            m_journal->add(id() + ":destroyed");
    }

    [[nodiscard]] bool prepare(int& inputs, int& outputs) override
    {
        m_prepareThread = std::this_thread::get_id();
        m_journal->add(id() + ":prepare");
        if (onPrepare)
            onPrepare();
        if (prepareMode == Prepare::Throw)
            throw std::runtime_error("no such device");
        inputs = m_inputs;
        outputs = m_outputs;
        return prepareMode == Prepare::Succeed;
    }

    void preload() override
    {
        if (throwInPreload)
            throw std::runtime_error("preload failed");
    }

    void process(float** in, float** out, int frames, const Audioweave::CallbackTime& time) override
    {
        m_journal->add(id() + ":process");
        ++m_blocks;
        m_lastInputs.assign(inputCount(), {});
        for (int channel = 0; channel < inputCount(); ++channel)
            m_lastInputs[channel].assign(in[channel], in[channel] + frames);
        m_outputsZeroed = true;
        for (int channel = 0; channel < outputCount(); ++channel) {
            for (int frame = 0; frame < frames; ++frame)
                m_outputsZeroed = m_outputsZeroed && out[channel][frame] == 0.0f;
        }
        if (produce)
            produce(out, frames, m_frame);
        m_frame += frames;
    }

    [[nodiscard]] bool stop() override
    {
        m_stopThread = std::this_thread::get_id();
        m_journal->add(id() + ":stop");
        return true;
    }

    Prepare prepareMode = Prepare::Succeed;
    bool throwInPreload = false;
    std::function<void()> onPrepare;
    // Fills the outputs of one block; the third argument is the frame the block begins at.
    std::function<void(float** out, int frames, std::int64_t firstFrame)> produce;

    int blocks() const { return m_blocks; }
    bool outputsWereZeroed() const { return m_outputsZeroed; }
    const std::vector<std::vector<float>>& lastInputs() const { return m_lastInputs; }
    std::thread::id prepareThread() const { return m_prepareThread; }
    std::thread::id stopThread() const { return m_stopThread; }

private:
    Journal* m_journal;
    int m_inputs;
    int m_outputs;
    int m_blocks = 0;
    bool m_outputsZeroed = true;
    std::int64_t m_frame = 0;
    std::vector<std::vector<float>> m_lastInputs;
    std::thread::id m_prepareThread;
    std::thread::id m_stopThread;
};

// A value that tells frame and channel apart, for comparing what was written with what was heard.
inline float rampValue(std::int64_t frame, int channel)
{
    return static_cast<float>((frame % 1000) + 1) / 2000.0f + static_cast<float>(channel) * 0.25f;
}

inline void writeRamp(float** out, int channels, int frames, std::int64_t firstFrame)
{
    for (int channel = 0; channel < channels; ++channel) {
        for (int frame = 0; frame < frames; ++frame)
            out[channel][frame] = rampValue(firstFrame + frame, channel);
    }
}

// The graph with a pumped offline driver: every block runs when the test says so.
class PumpedGraph : public ::testing::Test
{
protected:
    void SetUp() override { startGraph({}); }

    void TearDown() override
    {
        m_network.reset();
        m_driver.reset();
    }

    void startGraph(Audioweave::OfflineDriver::Settings settings)
    {
        settings.pacing = Audioweave::OfflineDriver::Pacing::Pumped;
        m_network = Audioweave::DSPNetwork::instance();
        m_driver = std::make_shared<Audioweave::OfflineDriver>(settings);
        ASSERT_TRUE(m_network->startDriver(m_driver));
    }

    // Lets the worker hand its changes over, runs the blocks, and lets the worker settle what the
    // audio thread took in.
    // A wait that gives up is a failure, but the blocks are pumped all the same, so the test goes on
    // to its checks instead of waiting for futures that only a block can fulfil.
    void runBlocks(int blocks = 1)
    {
        EXPECT_TRUE(m_network->waitForChanges(settleTimeoutMilliseconds))
            << "the graph did not settle before the blocks";
        m_driver->pump(blocks);
        EXPECT_TRUE(m_network->waitForChanges(settleTimeoutMilliseconds))
            << "the graph did not settle after the blocks";
    }

    QFuture<bool> add(const std::shared_ptr<Audioweave::Module>& module, bool end = false,
        const QList<Audioweave::DSPNetwork::NewConnection>& connections = {})
    {
        Audioweave::DSPNetwork::Item item(end);
        item.setModule(module);
        for (const auto& connection : connections)
            item.addConnection(connection);
        return m_network->addModule(item);
    }

    // Keeps the worker busy until releaseWorker(), so that every item added meanwhile enters the
    // graph in one change and the modules start in the same block.
    void holdWorker()
    {
        auto opened = std::make_shared<std::promise<void>>();
        m_release = opened;
        auto gate = std::make_shared<ProbeModule>("gate", &m_gateJournal);
        gate->prepareMode = ProbeModule::Prepare::Refuse;
        gate->onPrepare = [future = opened->get_future().share()] { future.wait(); };
        add(gate);
    }
    void releaseWorker() { m_release->set_value(); }

    Journal m_gateJournal;
    Journal m_journal;
    std::shared_ptr<std::promise<void>> m_release;
    std::shared_ptr<Audioweave::DSPNetwork> m_network;
    std::shared_ptr<Audioweave::OfflineDriver> m_driver;
};

} // namespace AudioweaveTest
