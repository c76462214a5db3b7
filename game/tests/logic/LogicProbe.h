#pragma once

// Game logics with a window into what the clocks and the callback list do.

#include <Tunetrail/TunetrailLogic_DFollowClick.h>
#include <Tunetrail/TunetrailLogic_DWalkThrough.h>

#include <Hearken/MatchScoreToFFTBase.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SynthesizerDecorator.h>

#include <memory>
#include <vector>

namespace GameTest {

class ProbeFollowClick : public Tunetrail::TunetrailLogic_DFollowClick
{
public:
    using TunetrailLogic_DFollowClick::TunetrailLogic_DFollowClick;
    void play(const float* block, int frames) override
    {
        // Keeps the address, not the samples. That shows whether a block was passed on without
        // copying, but the pointer must not be read once its buffer is gone.
        blocks.push_back(block);
        TunetrailLogic_DFollowClick::play(block, frames);
    }
    // Lets a test hold the lock that update needs for running the callbacks.
    Basalt::Mutex& callbackMutex() { return m_callbackMutex; }
    void dropSilencer() { m_silencerDriver.setSilencer(nullptr); }
    std::vector<const float*> blocks;
};

// A matcher that waits at a fixed time.
class WaitingMatcher : public Hearken::MatchScoreToFFTBase
{
public:
    explicit WaitingMatcher(double waitAt)
        : m_waitAt(waitAt)
    { }
    void updateTime(double) override { }
    // updateTime ignores the clock, so this time never moves on.
    double firstFilledTimeOfCurrentNotes() const override { return m_waitAt; }
    int maxOverToneCount() const override { return 1; }
    std::shared_ptr<Signalry::FFTDriver> fftDriver() const override { return {}; }

private:
    double m_waitAt;
};

class ProbeWalkThrough : public Tunetrail::TunetrailLogic_DWalkThrough
{
public:
    using TunetrailLogic_DWalkThrough::TunetrailLogic_DWalkThrough;
    void setMatcher(std::shared_ptr<Hearken::MatchScoreToFFTBase> matcher) { m_matcher = std::move(matcher); }
};

// The note-ons the synthesizer is given, as key and velocity.
class NoteOnLog : public Toneforge::SynthesizerDecorator
{
public:
    struct Entry
    {
        int channel;
        int key;
        float velocity;
    };
    void control(Toneforge::Synthesizer&, std::shared_ptr<Toneforge::MusicEvent> event) override
    {
        if (event->type() != Toneforge::MusicEvent::NoteOnType)
            return;
        // The type check above is what makes this static_cast valid.
        const auto& on = static_cast<const Toneforge::NoteOn&>(*event);
        entries.push_back({on.channel(), int(on.noteNumber()), on.velocity01()});
    }
    std::vector<Entry> entries;
};

} // namespace GameTest
