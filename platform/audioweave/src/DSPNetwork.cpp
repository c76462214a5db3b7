/*
 * Runs a graph of audio modules on two threads that meet through a GraphPlan. Callers post
 * commands; the worker checks and prepares modules, edits its model list and builds a new plan
 * from it. The plan travels through the atomic pending to the audio thread, which switches to it
 * at the start of a callback and answers by storing the plan's generation. Only after that answer
 * does the worker free the old plan, fulfil the promises of added modules and stop removed ones.
 * With no driver attached, the worker takes the plan in itself.
 */
#include <Audioweave/DSPNetwork.h>

#include "GraphPlan.h"
#include "ModuleGraphAccess.h"

#include <Audioweave/AudioDriver.h>
#include <Audioweave/Module.h>
#include <Audioweave/ModuleSamplePlayer.h>
#include <Audioweave/OfflineDriver.h>
#include <Audioweave/RtAudioDriver.h>
#include <Basalt/Trace.h>
#include <Basalt/WeakSingleton.h>

#include <QPromise>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>

namespace Audioweave {

namespace {

// Counts every markDone, so that the worker notices modules marked while they are not on the audio
// thread (still queued, or in a graph without a running driver).
std::atomic<std::uint64_t> s_markDoneCount{0};

// Longest sleep of the worker between two steps. markDone does not release wake, so this bounds
// how long a mark can wait when no audio thread meets the module.
constexpr auto workerPollInterval = std::chrono::milliseconds(20);
constexpr auto driverSwitchTimeout = std::chrono::seconds(10);

const char* samplePlayerId = "audioweave-sample-player";

void fulfil(QPromise<bool>& promise, bool value)
{
    promise.addResult(value);
    promise.finish();
}

void failWithCurrentException(QPromise<bool>& promise)
{
    promise.setException(std::current_exception());
    promise.finish();
}

// Rethrows the exception being handled to find its type, so a catch block must be active: a bare
// throw without one ends the program through std::terminate.
QByteArray describeCurrentException()
{
    try {
        throw;
    } catch (const std::exception& exception) {
        return QByteArray(exception.what());
    } catch (...) {
        return QByteArray("an unknown exception");
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------

DSPNetwork::NewConnection::NewConnection(QByteArray sourceId, QByteArray targetId, int sourceChannel, int targetChannel)
    : sourceId(std::move(sourceId))
    , targetId(std::move(targetId))
    , sourceChannel(sourceChannel)
    , targetChannel(targetChannel)
{ }

DSPNetwork::Item::Item(bool end)
    : m_end(end)
{ }

void DSPNetwork::Item::setModule(std::shared_ptr<Module> module)
{
    m_module = std::move(module);
}

void DSPNetwork::Item::addConnection(const NewConnection& connection)
{
    m_connections.append(connection);
}

// ---------------------------------------------------------------------------------------------------

class DSPNetwork::D
{
public:
    struct Command
    {
        enum class Type { Add, Rebuild };
        Type type = Type::Add;
        Item item;
        std::shared_ptr<QPromise<bool>> promise;
        std::shared_ptr<std::promise<void>> rebuilt;
    };

    D();

    // Audio thread.
    void render(const float* input, float* output, int frames, const CallbackTime& time);
    void takeInPendingPlan();
    void processChunk(GraphPlan& plan, const float* input, float* output, int frames, const CallbackTime& time);

    // Worker thread.
    void run();
    void step();
    void settleInFlight();
    void removeDoneModules();
    void handle(Command& command);
    void handleAdd(const Item& item, QPromise<bool>& promise);
    bool validateConnections(const Item& item, int& offeredInputs) const;
    void publishIfDirty();
    void finishRebuilds();
    void stopModule(const std::shared_ptr<Module>& module);
    void shutDown();
    void publishState();

    // Any thread.
    void post(Command command);
    bool isSettledLocked() const;
    bool hasModuleId(const QByteArray& id) const;

    // Hand-over between the worker and the audio thread. While a driver is attached only the audio
    // thread touches current; while none is, only the worker (both under driverMutex's
    // ordering).
    std::atomic<GraphPlan*> pending{nullptr};
    // Generation of the plan last taken in. Plans count from 1, so 0 means none so far.
    std::atomic<std::uint64_t> activeGeneration{0};
    std::atomic<bool> removalRequested{false};
    GraphPlan* current = nullptr;
    int silentOutputChannels = 2;
    std::counting_semaphore<> wake{0};

    // Commands and what waitForChanges looks at.
    mutable std::mutex stateMutex;
    std::condition_variable settled;
    std::deque<Command> commands;
    // True from the start of a step until publishState, so a waiter cannot take a half-finished
    // step for a settled graph.
    bool stepping = false;
    bool quit = false;
    // Copies of the worker's dirty flag and in-flight generation (0 for none), refreshed after
    // each step so that other threads need not touch the worker's own fields.
    bool dirtyShared = false;
    std::uint64_t inFlightGenerationShared = 0;
    std::uint64_t doneCountSeen = 0;

    mutable std::mutex driverMutex;
    std::shared_ptr<AudioDriver> driver;
    // Tells who may touch current. It turns true before the driver starts, and false only after
    // the driver has stopped or failed to start.
    bool attached = false;
    AudioDriver::Format format;

    // The graph as the worker sees it; the mutex lets other threads read it.
    mutable std::mutex modelMutex;
    std::vector<GraphNode> model;

    // Worker only.
    bool dirty = false;
    // The plan published but not yet confirmed; at most one exists at a time. workerCurrent is the
    // last confirmed plan, kept until its successor is confirmed.
    GraphPlan* inFlight = nullptr;
    GraphPlan* workerCurrent = nullptr;
    // Promises and modules to stop each have two lists: ForNext collects what the next plan will
    // settle, InFlight holds what waits for the published plan to be taken in.
    std::vector<std::shared_ptr<QPromise<bool>>> promisesForNext;
    std::vector<std::shared_ptr<QPromise<bool>>> promisesInFlight;
    std::vector<std::shared_ptr<Module>> stopForNext;
    std::vector<std::shared_ptr<Module>> stopInFlight;
    std::vector<std::shared_ptr<std::promise<void>>> rebuildWaiters;
    std::uint64_t nextGeneration = 1;

    std::thread thread;
    std::thread::id workerId;
    std::shared_ptr<ModuleSamplePlayer> samplePlayer;
};

DSPNetwork::D::D()
    : samplePlayer(std::make_shared<ModuleSamplePlayer>())
{
    // The sample player belongs to the graph from the start, so samplePlayer() is never empty.
    samplePlayer->setId(samplePlayerId);
    int inputs = 0;
    int outputs = format.outputChannels;
    (void)samplePlayer->prepare(inputs, outputs); // the sample player takes any channel count
    ModuleGraphAccess::setChannelCounts(*samplePlayer, inputs, outputs);
    ModuleGraphAccess::enterGraph(*samplePlayer);
    model.push_back(GraphNode{samplePlayer, samplePlayer->id(), true, {}, inputs, outputs});
    dirty = true;
}

// --- audio thread ------------------------------------------------------------------------------------

void DSPNetwork::D::render(const float* input, float* output, int frames, const CallbackTime& time)
{
    takeInPendingPlan();
    GraphPlan* plan = current;
    if (!plan) {
        std::fill(output, output + static_cast<std::size_t>(frames) * silentOutputChannels, 0.0f);
        return;
    }
    // A driver that hands over more than it promised is served in pieces of the planned size.
    int done = 0;
    // With blockFrames 256 and 600 frames asked, the pieces are 256, 256 and 88, starting at
    // frames 0, 256 and 512. Both times move forward by the same offset, so modules see continuous
    // time.
    while (done < frames) {
        const int count = std::min(frames - done, plan->blockFrames);
        const double offsetSeconds = static_cast<double>(done) / framesPerSecond;
        const CallbackTime chunkTime{
            time.streamTime + offsetSeconds, time.hostTime + Basalt::TimeStamp::fromSecondsD(offsetSeconds)};
        processChunk(*plan, input ? input + static_cast<std::size_t>(done) * plan->deviceInputs : nullptr,
            output + static_cast<std::size_t>(done) * plan->deviceOutputs, count, chunkTime);
        done += count;
    }
}

// Costs the audio thread one atomic exchange and no waiting for the worker. The generation is
// stored after current has changed, since the worker deletes the old plan as soon as it reads the
// new number.
void DSPNetwork::D::takeInPendingPlan()
{
    GraphPlan* next = pending.exchange(nullptr, std::memory_order_acq_rel);
    if (!next)
        return;
    // The previous plan is not touched again; the worker frees it once it sees the new generation.
    current = next;
    activeGeneration.store(next->generation, std::memory_order_release);
    wake.release();
}

// Splits the interleaved device input into one buffer per channel, runs the nodes in plan order
// and mixes the end nodes into output. A module is added only when its sources are in the model,
// so the plan runs sources before their readers.
void DSPNetwork::D::processChunk(
    GraphPlan& plan, const float* input, float* output, int frames, const CallbackTime& time)
{
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(frames);
    for (int channel = 0; channel < plan.deviceInputs; ++channel) {
        float* collector = plan.collector[channel];
        // Without input the collectors are cleared, or modules would hear the previous block
        // again.
        if (!input) {
            std::memset(collector, 0, bytes);
            continue;
        }
        for (int frame = 0; frame < frames; ++frame)
            collector[frame] = input[frame * plan.deviceInputs + channel];
    }

    for (GraphPlan::Node& node : plan.nodes) {
        if (node.module->isDone()) {
            // Taken out at this block: whoever reads it hears silence until the worker replans.
            for (int channel = 0; channel < node.outputCount; ++channel)
                std::memset(node.outputs[channel], 0, bytes);
            // The exchange returns the old flag, so the worker is woken once per request and not
            // at every block.
            if (!removalRequested.exchange(true, std::memory_order_relaxed))
                wake.release();
            continue;
        }
        plan.fillInputs(node, frames);
        // Cleared before process, so a channel that the module leaves unwritten is silent and does
        // not repeat its last block.
        for (int channel = 0; channel < node.outputCount; ++channel)
            std::memset(node.outputs[channel], 0, bytes);
        try {
            node.module->process(node.inputs, node.outputs, frames, time);
        } catch (...) {
            // The exception must not travel on into the driver's callback. The mark makes the next
            // chunk skip the node, and that pass wakes the worker.
            ModuleGraphAccess::markDone(*node.module);
            s_markDoneCount.fetch_add(1, std::memory_order_release);
            Basalt::Trace::error(
                "DSPNetwork::process # %s threw in process and is taken out", node.module->id().constData());
        }
    }

    plan.mixEndOutputs(output, frames);
}

// --- worker ------------------------------------------------------------------------------------------

void DSPNetwork::D::run()
{
    for (;;) {
        // The result does not matter: a timeout also leads to a step. The loop below drains
        // further permits, so a burst of posts costs one step, while a post that comes later
        // leaves a fresh permit.
        wake.try_acquire_for(workerPollInterval);
        while (wake.try_acquire()) { }
        {
            std::lock_guard lock(stateMutex);
            if (quit)
                break;
            stepping = true;
        }
        step();
        publishState();
    }
    shutDown();
}

void DSPNetwork::D::publishState()
{
    std::lock_guard lock(stateMutex);
    stepping = false;
    dirtyShared = dirty;
    inFlightGenerationShared = inFlight ? inFlight->generation : 0;
    settled.notify_all();
}

// The order counts. Settling first can free inFlight, so that changes found below are published in
// this same step; settling again completes a plan at once when no driver is attached. With a
// driver, the audio thread's wake leads to a later step that does it.
void DSPNetwork::D::step()
{
    settleInFlight();
    removeDoneModules();
    for (;;) {
        Command command;
        {
            std::lock_guard lock(stateMutex);
            if (commands.empty())
                break;
            command = std::move(commands.front());
            commands.pop_front();
        }
        // Outside every lock: prepare may add modules, dump the graph or take its time.
        handle(command);
    }
    publishIfDirty();
    settleInFlight();
    finishRebuilds();
}

void DSPNetwork::D::settleInFlight()
{
    if (!inFlight)
        return;
    if (activeGeneration.load(std::memory_order_acquire) != inFlight->generation) {
        std::lock_guard lock(driverMutex);
        // Asked under driverMutex, so that startDriver cannot attach a driver while the worker
        // changes current.
        if (attached)
            return;
        // No audio thread will take it: the worker takes it in itself.
        GraphPlan* taken = pending.exchange(nullptr, std::memory_order_acq_rel);
        if (taken) {
            current = taken;
            activeGeneration.store(taken->generation, std::memory_order_release);
        }
        if (activeGeneration.load(std::memory_order_acquire) != inFlight->generation)
            return;
    }
    // The generation has moved on, so no callback reads the old plan. Deleting it here keeps its
    // memory and module references from being released on the audio thread.
    delete workerCurrent;
    workerCurrent = inFlight;
    inFlight = nullptr;
    // A true result means that the plan holding the module is active, not just that prepare
    // worked.
    for (const auto& promise : promisesInFlight)
        fulfil(*promise, true);
    promisesInFlight.clear();
    // Stopped only now that a plan without them is active, so stop cannot overlap with process.
    for (const auto& module : stopInFlight)
        stopModule(module);
    stopInFlight.clear();
}

void DSPNetwork::D::removeDoneModules()
{
    const bool requested = removalRequested.exchange(false);
    // Read before the scan, so a mark that arrives during it changes the count again and causes
    // another scan. The counter is shared by all networks, hence a scan may find nothing.
    const std::uint64_t doneCount = s_markDoneCount.load(std::memory_order_acquire);
    {
        std::lock_guard lock(stateMutex);
        if (!requested && doneCount == doneCountSeen)
            return;
        doneCountSeen = doneCount;
    }
    std::lock_guard lock(modelMutex);
    for (auto node = model.begin(); node != model.end();) {
        if (!node->module->isDone()) {
            ++node;
            continue;
        }
        Basalt::Trace::debug("DSPNetwork::markDone # %s leaves the graph", node->id.constData());
        // The module stays alive and unstopped until the next plan is taken in. Nodes that read
        // from it keep their connections, which the next plan turns into silence.
        stopForNext.push_back(node->module);
        node = model.erase(node);
        dirty = true;
    }
}

void DSPNetwork::D::handle(Command& command)
{
    if (command.type == Command::Type::Rebuild) {
        dirty = true;
        rebuildWaiters.push_back(std::move(command.rebuilt));
        return;
    }
    handleAdd(command.item, *command.promise);
    // handleAdd finishes the promise on each refusal, so an unfinished one means that the module
    // is in model and waits for its plan.
    if (!command.promise->future().isFinished())
        promisesForNext.push_back(std::move(command.promise));
}

bool DSPNetwork::D::hasModuleId(const QByteArray& id) const
{
    std::lock_guard lock(modelMutex);
    return std::any_of(model.begin(), model.end(), [&id](const GraphNode& node) { return node.id == id; });
}

// Rejects the whole item at the first bad connection. A device input beyond the driver's count
// passes, because GraphPlan treats it as silence. The module itself is not in model yet, so a
// connection from it to itself fails as an unknown source.
bool DSPNetwork::D::validateConnections(const Item& item, int& offeredInputs) const
{
    const QByteArray& id = item.module()->id();
    offeredInputs = 0;
    std::lock_guard lock(modelMutex);
    for (const NewConnection& connection : item.connections()) {
        const auto source = std::find_if(model.begin(), model.end(),
            [&connection](const GraphNode& node) { return node.id == connection.sourceId; });
        const bool fromCollector = connection.sourceId == inCollectId();
        const char* problem = nullptr;
        if (connection.targetId != id)
            problem = "does not end at the item's module";
        else if (connection.sourceChannel < 0 || connection.targetChannel < 0
            || connection.targetChannel >= maxChannels)
            problem = "names an impossible channel";
        else if (!fromCollector && source == model.end())
            problem = "comes from a module that is not in the graph";
        else if (!fromCollector && connection.sourceChannel >= source->outputs)
            problem = "comes from an output the source does not have";
        if (problem) {
            Basalt::Trace::error("DSPNetwork::addModule # The connection %s:%d -> %s:%d %s; %s is not added",
                connection.sourceId.constData(), connection.sourceChannel, connection.targetId.constData(),
                connection.targetChannel, problem, id.constData());
            return false;
        }
        // Connections to channels 0 and 2 offer three inputs; channel 1 is then silent.
        offeredInputs = std::max(offeredInputs, connection.targetChannel + 1);
    }
    return true;
}

// Takes a module through checks, prepare and preload, then appends it to model. Each refusal
// finishes the promise and undoes what was done so far: nothing before enterGraph, leaveGraph
// after it, and stop as well once prepare has succeeded.
void DSPNetwork::D::handleAdd(const Item& item, QPromise<bool>& promise)
{
    const std::shared_ptr<Module>& module = item.module();
    if (!module) {
        Basalt::Trace::error("DSPNetwork::addModule # The item holds no module");
        fulfil(promise, false);
        return;
    }
    const QByteArray id = module->id();
    int offeredOutputs = 0;
    {
        std::lock_guard lock(driverMutex);
        if (!attached) {
            Basalt::Trace::error("DSPNetwork::addModule # No audio driver runs, %s is not added", id.constData());
            fulfil(promise, false);
            return;
        }
        offeredOutputs = format.outputChannels;
    }
    if (id.isEmpty() || id == inCollectId() || hasModuleId(id)) {
        Basalt::Trace::error("DSPNetwork::addModule # The id \"%s\" is empty or taken", id.constData());
        fulfil(promise, false);
        return;
    }
    if (!ModuleGraphAccess::enterGraph(*module)) {
        Basalt::Trace::error("DSPNetwork::addModule # %s is in the graph already", id.constData());
        fulfil(promise, false);
        return;
    }
    auto refuse = [&](bool prepared) {
        if (prepared)
            stopModule(module);
        else
            ModuleGraphAccess::leaveGraph(*module);
        fulfil(promise, false);
    };
    if (module->isDone()) {
        Basalt::Trace::info("DSPNetwork::addModule # %s was marked done before it ran", id.constData());
        refuse(false);
        return;
    }
    int inputs = 0;
    if (!validateConnections(item, inputs)) {
        refuse(false);
        return;
    }

    // prepare may change both counts: the inputs start as what the connections need, the outputs
    // as the driver's count.
    int outputs = offeredOutputs;
    ModuleGraphAccess::setSampleRate(*module, framesPerSecond);
    try {
        if (!module->prepare(inputs, outputs)) {
            Basalt::Trace::error("DSPNetwork::addModule # %s refused to prepare", id.constData());
            refuse(false);
            return;
        }
    } catch (...) {
        Basalt::Trace::error(
            "DSPNetwork::addModule # %s threw in prepare: %s", id.constData(), describeCurrentException().constData());
        ModuleGraphAccess::leaveGraph(*module);
        failWithCurrentException(promise);
        return;
    }
    // prepare may have lowered the inputs: with a connection to channel 1 and one input left, 1 <
    // 1 fails and the module is refused.
    const bool countsFit = inputs >= 0 && outputs >= 0 && inputs <= maxChannels && outputs <= maxChannels;
    const bool connectionsFit = std::all_of(item.connections().begin(), item.connections().end(),
        [inputs](const NewConnection& connection) { return connection.targetChannel < inputs; });
    if (!countsFit || !connectionsFit) {
        Basalt::Trace::error("DSPNetwork::addModule # %s prepared %d inputs and %d outputs, which its connections "
                             "cannot use",
            id.constData(), inputs, outputs);
        refuse(true);
        return;
    }
    ModuleGraphAccess::setChannelCounts(*module, inputs, outputs);
    try {
        module->preload();
    } catch (...) {
        Basalt::Trace::error(
            "DSPNetwork::addModule # %s threw in preload: %s", id.constData(), describeCurrentException().constData());
        stopModule(module);
        failWithCurrentException(promise);
        return;
    }
    // Catches a mark set during prepare or preload. A mark that comes after this is found by
    // removeDoneModules.
    if (module->isDone()) {
        Basalt::Trace::info("DSPNetwork::addModule # %s was marked done before it ran", id.constData());
        refuse(true);
        return;
    }
    {
        // Only the worker changes model, so the sources found by validateConnections are still
        // there, ahead of the new node.
        std::lock_guard lock(modelMutex);
        model.push_back(GraphNode{module, id, item.isEnd(), item.connections(), inputs, outputs});
    }
    Basalt::Trace::debug(
        "DSPNetwork::addModule # %s prepared with %d inputs and %d outputs", id.constData(), inputs, outputs);
    dirty = true;
}

// Holds back while a plan is in flight, so a plan waiting in pending is not overwritten. Later
// changes gather under dirty and go out together in the next plan.
void DSPNetwork::D::publishIfDirty()
{
    if (!dirty || inFlight)
        return;
    AudioDriver::Format planFormat;
    {
        std::lock_guard lock(driverMutex);
        planFormat = format;
    }
    std::vector<GraphNode> nodes;
    {
        std::lock_guard lock(modelMutex);
        nodes = model;
    }
    auto* plan = new GraphPlan(nextGeneration++, planFormat, nodes);
    dirty = false;
    promisesInFlight = std::move(promisesForNext);
    promisesForNext.clear();
    stopInFlight = std::move(stopForNext);
    stopForNext.clear();
    inFlight = plan;

    // Held over the test and the store, so the driver cannot be attached or detached in between
    // and leave the plan with the wrong thread.
    std::lock_guard lock(driverMutex);
    if (attached) {
        pending.store(plan, std::memory_order_release);
        return;
    }
    current = plan;
    activeGeneration.store(plan->generation, std::memory_order_release);
}

// A waiter is answered only when nothing is left to publish or settle, so startDriver then finds
// current built for the new format.
void DSPNetwork::D::finishRebuilds()
{
    if (dirty || inFlight)
        return;
    for (const auto& waiter : rebuildWaiters)
        waiter->set_value();
    rebuildWaiters.clear();
}

void DSPNetwork::D::stopModule(const std::shared_ptr<Module>& module)
{
    try {
        if (!module->stop())
            Basalt::Trace::warning("DSPNetwork::stopModule # %s did not stop cleanly", module->id().constData());
    } catch (...) {
        Basalt::Trace::error("DSPNetwork::stopModule # %s threw in stop: %s", module->id().constData(),
            describeCurrentException().constData());
    }
    ModuleGraphAccess::leaveGraph(*module);
}

// Runs on the worker after its last step. The destructor has stopped the driver by then, so no
// callback uses the plans or modules. Callers still waiting get an answer, adds with false.
void DSPNetwork::D::shutDown()
{
    std::deque<Command> left;
    {
        std::lock_guard lock(stateMutex);
        left.swap(commands);
    }
    for (Command& command : left) {
        if (command.promise) {
            Basalt::Trace::info("DSPNetwork::addModule # The graph ends, %s is not added",
                command.item.module() ? command.item.module()->id().constData() : "(none)");
            fulfil(*command.promise, false);
        }
        if (command.rebuilt)
            command.rebuilt->set_value();
    }
    for (auto* promises : {&promisesInFlight, &promisesForNext}) {
        for (const auto& promise : *promises)
            fulfil(*promise, false);
    }
    for (const auto& waiter : rebuildWaiters)
        waiter->set_value();
    std::vector<GraphNode> nodes;
    {
        std::lock_guard lock(modelMutex);
        nodes.swap(model);
    }
    for (const GraphNode& node : nodes)
        stopModule(node.module);
    // These have left model already, so no module is stopped twice.
    for (auto* modules : {&stopInFlight, &stopForNext}) {
        for (const auto& module : *modules)
            stopModule(module);
    }
    // The pointers often coincide: in a settled graph workerCurrent and current are one plan. The
    // set makes sure that each plan is deleted once.
    std::set<GraphPlan*> plans{workerCurrent, inFlight, current, pending.exchange(nullptr)};
    plans.erase(nullptr);
    for (GraphPlan* plan : plans)
        delete plan;
    workerCurrent = inFlight = current = nullptr;
}

// --- any thread ----------------------------------------------------------------------------------------

void DSPNetwork::D::post(Command command)
{
    {
        std::lock_guard lock(stateMutex);
        commands.push_back(std::move(command));
    }
    wake.release();
}

// Call it with stateMutex held. A plan that still waits for the audio thread counts as settled,
// since the worker can do no more: with generation 5 in flight and 4 active the answer can be
// true. Once 5 is active it is false until a further step has tidied up.
bool DSPNetwork::D::isSettledLocked() const
{
    const bool waitingForAudio = inFlightGenerationShared != 0;
    const bool takenIn
        = waitingForAudio && activeGeneration.load(std::memory_order_acquire) == inFlightGenerationShared;
    return commands.empty() && !stepping && doneCountSeen == s_markDoneCount.load() && !removalRequested.load()
        && !takenIn && !(dirtyShared && !waitingForAudio);
}

// ---------------------------------------------------------------------------------------------------

std::shared_ptr<DSPNetwork> DSPNetwork::instance()
{
    static std::weak_ptr<DSPNetwork> s_instance;
    return Basalt::weakSingleton(s_instance, [] { return std::shared_ptr<DSPNetwork>(new DSPNetwork()); });
}

DSPNetwork::DSPNetwork()
    : d(std::make_shared<D>())
{
    // The thread shares the private part, so that it survives a graph released on the worker itself
    // (by a module that held the last reference).
    d->thread = std::thread([shared = d] {
        Basalt::Trace::debug("DSPNetwork # The graph worker runs");
        shared->run();
    });
    d->workerId = d->thread.get_id();
}

DSPNetwork::~DSPNetwork()
{
    // Comes first, because the renderer holds a plain pointer to the private part.
    stopDriver();
    {
        std::lock_guard lock(d->stateMutex);
        d->quit = true;
    }
    d->wake.release();
    // A thread cannot join itself. When the last reference goes inside a step, the worker finishes
    // that step, sees quit and shuts down on its own.
    if (std::this_thread::get_id() == d->workerId)
        d->thread.detach();
    else
        d->thread.join();
}

// Returns without waiting for the worker. The future gives true when the module's plan is active,
// false when the add is refused or the graph ends first, and an exception when prepare or preload
// threw.
QFuture<bool> DSPNetwork::addModule(const Item& item)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    D::Command command;
    command.item = item;
    command.promise = std::move(promise);
    d->post(std::move(command));
    return future;
}

QFuture<bool> DSPNetwork::addModule(const std::shared_ptr<Item>& item)
{
    return addModule(item ? *item : Item());
}

// Marks first and counts second with release order, so a worker that sees the new count also sees
// the mark. It wakes nobody; the next poll or the audio thread brings the removal.
void DSPNetwork::markDone(const std::shared_ptr<Module>& module)
{
    if (!module)
        return;
    ModuleGraphAccess::markDone(*module);
    s_markDoneCount.fetch_add(1, std::memory_order_release);
}

QByteArray DSPNetwork::inCollectId()
{
    return QByteArrayLiteral("audioweave-input");
}

std::shared_ptr<ModuleSamplePlayer> DSPNetwork::samplePlayer() const
{
    return d->samplePlayer;
}

// Replaces the running driver. The old one is stopped before the new one opens, so a failure from
// there on leaves the graph with no driver. Callbacks start only after the worker has rebuilt for
// the new format.
bool DSPNetwork::startDriver(const std::shared_ptr<AudioDriver>& driver)
{
    if (!driver) {
        Basalt::Trace::error("DSPNetwork::startDriver # No driver");
        return false;
    }
    // It would wait for a rebuild that only it can do.
    if (std::this_thread::get_id() == d->workerId) {
        Basalt::Trace::error("DSPNetwork::startDriver # The graph worker cannot switch drivers");
        return false;
    }
    stopDriver();
    if (!driver->open()) {
        Basalt::Trace::error("DSPNetwork::startDriver # The %s driver could not be opened", driver->name().constData());
        return false;
    }
    const AudioDriver::Format format = driver->format();
    if (format.sampleRate != framesPerSecond || format.blockFrames < 1 || format.inputChannels < 0
        || format.outputChannels < 1 || format.inputChannels > maxChannels || format.outputChannels > maxChannels) {
        Basalt::Trace::error(
            "DSPNetwork::startDriver # The %s driver offers %d Hz, %d inputs, %d outputs and %d frames "
            "per block; the graph needs %d Hz",
            driver->name().constData(), format.sampleRate, format.inputChannels, format.outputChannels,
            format.blockFrames, framesPerSecond);
        driver->close();
        return false;
    }
    {
        std::lock_guard lock(d->driverMutex);
        d->format = format;
        d->silentOutputChannels = format.outputChannels;
    }
    // The worker replans for the new buffers and takes the plan in itself before callbacks begin.
    D::Command rebuild;
    rebuild.type = D::Command::Type::Rebuild;
    rebuild.rebuilt = std::make_shared<std::promise<void>>();
    std::future<void> rebuilt = rebuild.rebuilt->get_future();
    d->post(std::move(rebuild));
    if (rebuilt.wait_for(driverSwitchTimeout) != std::future_status::ready) {
        Basalt::Trace::error("DSPNetwork::startDriver # The graph worker did not answer");
        driver->close();
        return false;
    }
    driver->setRenderer([network = d.get()](const float* input, float* output, int frames, const CallbackTime& time) {
        network->render(input, output, frames, time);
    });
    {
        std::lock_guard lock(d->driverMutex);
        d->driver = driver;
        // Set before start, so that the worker leaves current alone from the first callback on.
        d->attached = true;
    }
    if (!driver->start()) {
        Basalt::Trace::error(
            "DSPNetwork::startDriver # The %s driver could not be started", driver->name().constData());
        {
            std::lock_guard lock(d->driverMutex);
            d->driver.reset();
            d->attached = false;
        }
        driver->setRenderer({});
        driver->close();
        return false;
    }
    Basalt::Trace::info("DSPNetwork::startDriver # %s: %d Hz, %d inputs, %d outputs, %d frames per block",
        driver->name().constData(), format.sampleRate, format.inputChannels, format.outputChannels, format.blockFrames);
    return true;
}

bool DSPNetwork::startDefaultDriver()
{
    if (qgetenv("KORVALE_AUDIO_DRIVER") == "offline") {
        OfflineDriver::Settings settings;
        settings.pacing = OfflineDriver::Pacing::RealTime;
        return startDriver(std::make_shared<OfflineDriver>(settings));
    }
    return startDriver(std::make_shared<RtAudioDriver>());
}

// attached stays true until stop has returned, which relies on no callback running after that. The
// mutex is not held during stop, so a slow driver does not block the worker.
void DSPNetwork::stopDriver()
{
    std::shared_ptr<AudioDriver> driver;
    {
        std::lock_guard lock(d->driverMutex);
        driver = d->driver;
    }
    if (!driver)
        return;
    driver->stop();
    {
        std::lock_guard lock(d->driverMutex);
        d->driver.reset();
        d->attached = false;
    }
    driver->setRenderer({});
    driver->close();
    // A change handed over but never taken in is now the worker's to take.
    d->wake.release();
}

std::shared_ptr<AudioDriver> DSPNetwork::driver() const
{
    std::lock_guard lock(d->driverMutex);
    return d->driver;
}

// Returns false on timeout. On the worker itself it can only time out, because stepping stays true
// during its own step.
bool DSPNetwork::waitForChanges(int timeoutMilliseconds)
{
    d->wake.release();
    std::unique_lock lock(d->stateMutex);
    return d->settled.wait_for(
        lock, std::chrono::milliseconds(timeoutMilliseconds), [this] { return d->isSettledLocked(); });
}

QList<QByteArray> DSPNetwork::moduleIds() const
{
    QList<QByteArray> ids;
    std::lock_guard lock(d->modelMutex);
    for (const GraphNode& node : d->model)
        ids.append(node.id);
    return ids;
}

void DSPNetwork::dumpInfo(FILE* file) const
{
    {
        std::lock_guard lock(d->driverMutex);
        if (d->driver) {
            std::fprintf(file, "DSPNetwork # driver %s: %d Hz, %d inputs, %d outputs, %d frames per block\n",
                d->driver->name().constData(), d->format.sampleRate, d->format.inputChannels,
                d->format.outputChannels, d->format.blockFrames);
        } else {
            std::fprintf(file, "DSPNetwork # no driver\n");
        }
    }
    std::vector<GraphNode> nodes;
    {
        std::lock_guard lock(d->modelMutex);
        // The copies hold shared pointers, so the modules stay alive while they are dumped without
        // the lock.
        nodes = d->model;
    }
    for (const GraphNode& node : nodes) {
        std::fprintf(file, "  %s%s: %d inputs, %d outputs\n", node.id.constData(), node.end ? " (end)" : "",
            node.inputs, node.outputs);
        for (const NewConnection& connection : node.connections)
            std::fprintf(file, "    from %s:%d to input %d\n", connection.sourceId.constData(),
                connection.sourceChannel, connection.targetChannel);
    }
    for (const GraphNode& node : nodes)
        node.module->dumpInfo(file);
    std::fflush(file);
}

} // namespace Audioweave
