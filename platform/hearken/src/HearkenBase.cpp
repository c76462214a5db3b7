/*
 * Creates a pitch detector fitted to an instrument's frequency range, and hands the estimates it
 * makes to the registered listeners.
 */
#include <Hearken/HearkenBase.h>

#include <Hearken/PitchDetector.h>

#include <Voicebook/Instruments.h>

namespace Hearken {

HearkenBase::~HearkenBase() = default;

std::shared_ptr<HearkenBase> HearkenBase::createHearken(
    const Voicebook::InstrumentId& instrument, std::shared_ptr<Signalry::FFTDriver> fftDriver)
{
    (void)fftDriver;
    const auto range = Voicebook::Instruments::getInstrumentRange(instrument, 440.0f);
    auto detector = std::make_shared<PitchDetector>(range.lowFrequency, range.highFrequency);
    // A detector that cannot be prepared is not handed out; the caller gets a null pointer.
    if (!detector->prepare(44100.0f))
        return {};
    return detector;
}

int64_t HearkenBase::addPitchListener(PitchListener listener)
{
    // Refused here because deliver calls each listener without testing it.
    if (!listener) {
        Basalt::Trace::error("HearkenBase::addPitchListener # Empty listener");
        return -1;
    }
    return m_pitchListeners.add(std::move(listener));
}

bool HearkenBase::removePitchListener(int64_t id)
{
    return m_pitchListeners.remove(id);
}

// Listeners run inside this call, so a slow one holds up PitchDetector::process.
void HearkenBase::deliver(const PitchEstimate& estimate)
{
    m_pitchListeners.forEach([&estimate](const PitchListener& listener) { listener(estimate); });
}

} // namespace Hearken
