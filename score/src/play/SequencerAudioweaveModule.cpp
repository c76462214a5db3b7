#include <Scorebase/SequencerAudioweaveModule.h>

#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerAudioweaveModule.h>

#include <Basalt/Guard.h>
#include <Basalt/Trace.h>

#include <QMutex>

namespace Scorebase {

using Basalt::Trace;

namespace {

// Both lists keep room for the commands of a block and the swap only exchanges them, so neither
// side allocates until a block gets more commands than this.
constexpr size_t reservedCommands = 16;

} // namespace

SequencerAudioweaveModule::SequencerAudioweaveModule()
{
    m_pendingCommands.reserve(reservedCommands);
    m_workingCommands.reserve(reservedCommands);
}

SequencerAudioweaveModule::~SequencerAudioweaveModule() = default;

void SequencerAudioweaveModule::addCommand(Command command)
{
    if (command.type == Command::Play)
        Trace::info("SequencerAudioweaveModule::addCommand # Playing from %s", command.time.toString().c_str());
    else if (command.type == Command::Stop)
        Trace::info("SequencerAudioweaveModule::addCommand # Stopping");
    Basalt::Guard guard(m_commandMutex);
    m_pendingCommands.push_back(command);
}

Sequencer& SequencerAudioweaveModule::sequencer()
{
    return m_sequencer;
}

void SequencerAudioweaveModule::setSynthesizer(std::weak_ptr<Toneforge::SynthesizerAudioweaveModule> synthesizer)
{
    m_synthesizerModule = std::move(synthesizer);
}

void SequencerAudioweaveModule::process(float**, float**, int frames, const Audioweave::CallbackTime&)
{
    const std::shared_ptr<Toneforge::SynthesizerAudioweaveModule> module = m_synthesizerModule.lock();
    if (!module)
        return;
    QMutex& synthesizerMutex = module->synthesizerMutex();
    if (!synthesizerMutex.tryLock())
        return;
    {
        // Read under the mutex, which whoever replaces the synthesizer holds. The copy ends before
        // the mutex is released, so it is never the last reference that would free the synthesizer
        // here.
        const std::shared_ptr<Toneforge::Synthesizer> synthesizer = module->synthesizer();
        if (synthesizer) {
            carryOutCommands(*synthesizer);
            if (m_playing == 1)
                m_sequencer.update(float(frames) / float(sampleRate()), *synthesizer);
        }
    }
    synthesizerMutex.unlock();
}

void SequencerAudioweaveModule::carryOutCommands(Toneforge::SynthesizerBase& synthesizer)
{
    {
        Basalt::TryGuard guard(m_commandMutex);
        if (!guard.owns())
            return;
        m_pendingCommands.swap(m_workingCommands);
    }
    for (const Command& command : m_workingCommands) {
        if (command.type == Command::Play) {
            m_playing = 1;
            m_sequencer.start(command.time, synthesizer);
        } else if (command.type == Command::Stop) {
            m_playing = 0;
            m_sequencer.stop(synthesizer);
        }
    }
    m_workingCommands.clear();
}

} // namespace Scorebase
