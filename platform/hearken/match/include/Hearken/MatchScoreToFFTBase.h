#pragma once

#include <Hearken/ListenerSlots.h>
#include <Hearken/hearkenmatch_export.h>

#include <KorvCore/ListenerId.h>

#include <atomic>
#include <memory>

namespace Signalry {
class FFTDriver;
}

namespace Hearken {

// Decides which note of a score the player is playing and reports it to its listeners: a note
// start with its timing and the pitch heard, a tremolo, a pitch reading while a note sounds, and a
// note that was missed. Made and given its listeners on the GUI thread; updateTime() and the input
// of the FFT driver it listens to run on the audio thread, and the listeners are called from there.
// After stop() nothing is reported any more.
class HEARKENMATCH_EXPORT MatchScoreToFFTBase
{
public:
    class HEARKENMATCH_EXPORT Listener
    {
    public:
        virtual ~Listener();
        // timeOffset: seconds the start was heard after the note's begin (negative when early).
        virtual void noteOn(int noteIndex, float timeOffset, float playedFrequency, float expectedFrequency,
            bool lenient) = 0;
        // extraValue: repetitions per second.
        virtual void tremolo(int noteIndex, float playedFrequency, float expectedFrequency, float extraValue) = 0;
        // weight: seconds of the note the reading covers.
        virtual void pitch(int noteIndex, float playedFrequency, float expectedFrequency, float weight) = 0;
        virtual void missedNote(int noteIndex) = 0;
    };

    virtual ~MatchScoreToFFTBase();

    // An invalid id, with a trace, for an empty listener or a full list.
    [[nodiscard]] KorvCore::ListenerId appendListener(std::shared_ptr<Listener> listener);
    // Returns once the listener is not running; false when no listener has the id.
    bool removeListener(KorvCore::ListenerId id);

    // Audio thread: the song time, in seconds of score time, that the sound arriving now belongs to.
    virtual void updateTime(double songSeconds) = 0;
    // While the matcher waits for the player, the begin of the earliest due note not yet heard;
    // else negative.
    virtual double firstFilledTimeOfCurrentNotes() const = 0;
    // The most overtones a note is weighed by.
    virtual int maxOverToneCount() const = 0;
    virtual std::shared_ptr<Signalry::FFTDriver> fftDriver() const = 0;

    // Any thread: no report after this returns, except one already in progress on the audio thread.
    void stop() { m_stopped.store(true); }
    bool isStopped() const { return m_stopped.load(); }

protected:
    MatchScoreToFFTBase() = default;

    // Audio thread: to every listener, unless stopped.
    void reportNoteOn(int noteIndex, float timeOffset, float played, float expected, bool lenient);
    void reportTremolo(int noteIndex, float played, float expected, float extra);
    void reportPitch(int noteIndex, float played, float expected, float weight);
    void reportMissedNote(int noteIndex);

private:
    ListenerSlots<std::shared_ptr<Listener>> m_listeners;
    std::atomic<bool> m_stopped{false};
};

} // namespace Hearken
