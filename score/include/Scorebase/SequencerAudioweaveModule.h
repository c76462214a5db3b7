#pragma once

#include <Scorebase/Sequencer.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/scorebase_export.h>

#include <Audioweave/Module.h>
#include <Basalt/Mutex.h>
#include <Patterns/NotCopyable.h>

#include <memory>
#include <vector>

namespace Toneforge {
class SynthesizerAudioweaveModule;
}

namespace Scorebase {

// Runs a sequencer in the audio graph. Any thread queues play and stop commands; each block the
// module carries out the commands queued since the last one, in order, and while playing advances
// the song by the block, sending its notes straight to the synthesizer of a synthesizer module. It
// writes no audio of its own.
//
// The notes reach the synthesizer directly, not through the synthesizer module's queue, so both
// modules must run in one graph (one audio thread). Added after the synthesizer module, the notes of
// a block sound from the next block; added before it, in the same block.
//
// Set-up before the module joins the graph: the song (sequencer().setSong) and the synthesizer
// module (setSynthesizer). Neither takes a lock.
//
// The audio thread never waits here: a block whose command list a producer holds at that moment
// leaves the commands for the next block, and a block in which another thread holds the synthesizer
// module's synthesizerMutex() (changing the synthesizer) is skipped as a whole, as the synthesizer
// module skips it.
class SCOREBASE_EXPORT SequencerAudioweaveModule : public Audioweave::Module, private Patterns::NotCopyable
{
public:
    struct Command
    {
        enum Type { None = 0, Play = 1, Stop = 2 };

        int type = None;
        // Where a play command starts the song.
        SongTime time;
    };

    SequencerAudioweaveModule();
    ~SequencerAudioweaveModule() override;

    // From any thread.
    void addCommand(Command command);
    Sequencer& sequencer();
    // Replaces the synthesizer module, which the module does not keep alive.
    void setSynthesizer(std::weak_ptr<Toneforge::SynthesizerAudioweaveModule> synthesizer);

    // Without a live synthesizer module that holds a synthesizer the block does nothing and the
    // commands wait. in and out are not used.
    void process(float** in, float** out, int frames, const Audioweave::CallbackTime& time) override;

private:
    void carryOutCommands(Toneforge::SynthesizerBase& synthesizer);

    Basalt::Mutex m_commandMutex{false};
    std::vector<Command> m_pendingCommands;
    std::vector<Command> m_workingCommands;
    int m_playing = 0;
    Sequencer m_sequencer;
    std::weak_ptr<Toneforge::SynthesizerAudioweaveModule> m_synthesizerModule;
};

} // namespace Scorebase
