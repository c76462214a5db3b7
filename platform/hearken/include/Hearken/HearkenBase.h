#pragma once

#include <Hearken/PitchEstimate.h>
#include <Hearken/hearken_export.h>
#include <Hearken/ListenerSlots.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Signalry {
class FFTDriver;
}

namespace Voicebook {
class InstrumentId;
}

namespace Hearken {

// A pitch detector fed with microphone blocks: the tuner and the game listen to its estimates.
// Created and prepared on the GUI thread; process() runs on the audio thread and calls the pitch
// listeners there, one estimate at a time. Listeners are added and removed on any other thread
// without making the audio thread wait or free.
class HEARKEN_EXPORT HearkenBase
{
public:
    using PitchListener = std::function<void(const PitchEstimate&)>;

    virtual ~HearkenBase();

    // A detector that keeps to the instrument's range (an unknown instrument gets the piano's). The
    // FFT driver, when given, is the one whose input the caller also feeds; the detector reads only
    // the audio it is given itself. Prepared for 44100 Hz until prepare() says otherwise; empty,
    // traced, when it cannot be prepared.
    [[nodiscard]] static std::shared_ptr<HearkenBase> createHearken(
        const Voicebook::InstrumentId& instrument, std::shared_ptr<Signalry::FFTDriver> fftDriver);

    // Allocates for the rate. False, with a trace and nothing changed, for a rate outside 8000 to
    // 384000 Hz.
    [[nodiscard]] virtual bool prepare(float sampleRate) = 0;
    // Audio thread: takes in a block; estimates are delivered to the listeners from here.
    virtual void process(const float* samples, int frames) = 0;
    virtual float sampleRate() const = 0;

    // The id (above 0) to remove the listener with, or -1 with a trace when the list is full.
    [[nodiscard]] int64_t addPitchListener(PitchListener listener);
    // Returns once the listener is not running; false when no listener has the id.
    bool removePitchListener(int64_t id);
    int pitchListenerCount() const { return m_pitchListeners.count(); }

protected:
    HearkenBase() = default;
    // Audio thread: hands the estimate to every listener.
    void deliver(const PitchEstimate& estimate);

private:
    ListenerSlots<PitchListener> m_pitchListeners;
};

} // namespace Hearken
