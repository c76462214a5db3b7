/*
 * Gives a module its defaults: an id of its own, the network's sample rate, a prepare that leaves
 * the channel counts as passed, and hooks that do nothing.
 */
#include <Audioweave/DSPNetwork.h>
#include <Audioweave/Module.h>

#include <atomic>

namespace Audioweave {

namespace {

QByteArray nextDefaultId()
{
    static std::atomic<int> s_counter{0};
    // The increment is atomic, so modules made on two threads get different ids; the first is
    // module-1.
    return "module-" + QByteArray::number(++s_counter);
}

} // namespace

Module::Module()
    : m_id(nextDefaultId())
    , m_sampleRate(DSPNetwork::framesPerSecond)
{ }

Module::~Module() = default;

bool Module::prepare(int& inputs, int& outputs)
{
    return true;
}

void Module::preload() { }

void Module::eventProcess(const QByteArray& event, Basalt::BinaryData& answer) { }

void Module::dumpInfo(FILE* file) const
{
    std::fprintf(file, "    %s: %d inputs, %d outputs\n", m_id.constData(), m_inputCount, m_outputCount);
}

bool Module::stop()
{
    return true;
}

void Module::setId(const QByteArray& id)
{
    m_id = id;
}

} // namespace Audioweave
