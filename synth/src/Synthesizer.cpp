/*
 * Maps channels to instruments, feeds them music events and mixes their output into the caller's
 * buffers. Setup adds sounds, instruments and decorators, and prepareForOperation readies them;
 * after that a cycle is prepareForCycle followed by calculateCycle, with control called between
 * cycles. The shared Context carries the cycle length and note count to the instruments.
 * Decorators come last at each stage, so they see what the instruments have done. Nothing here
 * locks, so callers on several threads must serialize their calls.
 */
#include <Toneforge/Synthesizer.h>

#include <Toneforge/Context.h>
#include <Toneforge/Instrument.h>
#include <Toneforge/InstrumentDB.h>
#include <Toneforge/MusicEvent.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinitions.h>
#include <Toneforge/SynthesizerDecorator.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <map>
#include <vector>

namespace Toneforge {

// Holds the whole state, so that clear can reset it by putting a new object in place. No null
// instrument stays in the map, which is why the loops dereference its entries without a check.
class Synthesizer::D
{
public:

    bool setInstrumentIdForChannel(int channel, const InstrumentDefinitionId& id);

    // A std::map rather than an implicitly shared container: the audio thread iterates it every
    // sample and must never detach a copy.
    std::map<int, std::shared_ptr<Instrument>> instruments;
    Context context;
    // Set by the first prepareForCycle: before it no sound has a play list.
    bool cyclePrepared = false;
    // Counts calls to control, refused events included.
    std::uint64_t controlEventCount = 0;
    std::vector<std::shared_ptr<SynthesizerDecorator>> decorators;
    float masterGain = 1.0f;
    int outputChannels = 1;
};

bool Synthesizer::D::setInstrumentIdForChannel(int channel, const InstrumentDefinitionId& id)
{
    // Looked up before the map is touched: an unknown id leaves the channel's present instrument
    // in place.
    std::shared_ptr<Instrument> instrument = InstrumentDB::instance()->instrument(id);
    if (!instrument) {
        Basalt::Trace::error("Synthesizer::D::setInstrumentIdForChannel # No instrument with id [%s]", id.c_str());
        return false;
    }
    Basalt::Trace::debug(
        "Synthesizer::D::setInstrumentIdForChannel # channel: %d definition id: %s", channel, id.c_str());
    // Readied before it enters the map. The assignment then replaces the channel's old instrument,
    // along with sounds added to it by addSoundForChannel.
    instrument->prepareForOperation(context);
    instruments[channel] = std::move(instrument);
    return true;
}

Synthesizer::Synthesizer()
    : d(std::make_unique<D>())
{ }

Synthesizer::~Synthesizer() = default;

bool Synthesizer::addSoundForChannel(int channel, std::shared_ptr<Sound> sound)
{
    if (!sound) {
        Basalt::Trace::error("Synthesizer::addSoundForChannel # Null sound for channel %d", channel);
        return false;
    }
    // operator[] creates an empty entry for a new channel, which is filled at once. The null test
    // comes earlier so that a refused sound leaves no entry behind.
    std::shared_ptr<Instrument>& instrument = d->instruments[channel];
    if (!instrument)
        instrument = std::make_shared<Instrument>();
    sound->prepareForOperation(d->context);
    instrument->addSound(std::move(sound));
    return true;
}

bool Synthesizer::setInstrumentIdForChannel(int channel, const InstrumentDefinitionId& id)
{
    return d->setInstrumentIdForChannel(channel, id);
}

void Synthesizer::setGainForChannel(int channel, float gain)
{
    // An unknown channel is ignored without a trace, and its gain is not remembered for an
    // instrument added later.
    if (const std::shared_ptr<Instrument> found = instrument(channel))
        found->setGain(gain);
}

void Synthesizer::prepareForOperation()
{
    // The context goes first, because the instruments are prepared from it.
    d->context.prepareForOperation();
    Basalt::Trace::debug("Synthesizer::prepareForOperation # %d instruments", int(d->instruments.size()));
    for (const auto& [channel, instrument] : d->instruments) {
        instrument->prepareForOperation(d->context);
        Basalt::Trace::debug("Synthesizer::prepareForOperation # Instrument %s", instrument->instrumentId().c_str());
    }
    // Having no voices is only reported; preparation goes on.
    if (totalVoiceCount() == 0)
        Basalt::Trace::error("Synthesizer::prepareForOperation # No voices!");
    for (const std::shared_ptr<SynthesizerDecorator>& decorator : d->decorators)
        decorator->prepareForOperation(*this);
}

void Synthesizer::control(std::shared_ptr<MusicEvent> event)
{
    ++d->controlEventCount;
    if (!event) {
        Basalt::Trace::error("Synthesizer::control # Null event");
        return;
    }
    const auto found = d->instruments.find(event->channel());
    if (found == d->instruments.end()) {
        Basalt::Trace::error("Synthesizer::control # No instrument for channel %d", event->channel());
        return;
    }
    // Counted before the instrument sees the event, since Voice::noteOn stores the context's count
    // as its index: voices started by this event get the new number.
    if (event->type() == MusicEvent::NoteOnType)
        d->context.noteOnIncrement();
    found->second->control(*event, d->context);
    // Decorators hear only of events that reached an instrument; a null event or an unknown
    // channel has returned above.
    for (const std::shared_ptr<SynthesizerDecorator>& decorator : d->decorators)
        decorator->control(*this, event);
}

void Synthesizer::prepareForCycle(int frames)
{
    // The length must be set before the instruments are prepared, as voices compute their ramp
    // steps from it.
    d->context.setSamplesPerCycle(frames);
    d->cyclePrepared = true;
    for (const auto& [channel, instrument] : d->instruments)
        instrument->prepareForCycle(d->context);
    for (const std::shared_ptr<SynthesizerDecorator>& decorator : d->decorators)
        decorator->prepareForCycle(*this, frames);
}

void Synthesizer::calculateCycle(float** out)
{
    // A negative cycle length counts as zero frames, so the loops here write nothing.
    const int frames = std::max(0, d->context.samplesPerCycle());
    const int channels = d->outputChannels;
    for (int k = 0; k < channels; ++k)
        std::fill_n(out[k], frames, 0.0f);

    // Before the first prepareForCycle no sound has a play list yet: the cycle is silent.
    // With one output channel the right side is mixed into it as well.
    if (d->cyclePrepared && channels > 0) {
        float* left = out[0];
        // One channel gives index 0, two or more give index 1. With six channels, out[2] to out[5]
        // get no instrument sound and stay zero unless a decorator writes there.
        float* right = out[std::min(channels - 1, 1)];
        for (const auto& [channel, instrument] : d->instruments) {
            if (instrument->hasVoicesToPlay())
                instrument->synthesizeCycle(left, right, frames, d->context);
        }
    }

    // A NaN gain is not 1 either, so it is applied too.
    const float gain = d->masterGain;
    if (!(gain == 1.0f)) {
        for (int k = 0; k < channels; ++k) {
            float* buffer = out[k];
            for (int i = 0; i < frames; ++i)
                buffer[i] *= gain;
        }
    }

    // Runs after the master gain, so what a decorator adds is not scaled by it.
    for (const std::shared_ptr<SynthesizerDecorator>& decorator : d->decorators)
        decorator->calculateCycle(*this, out);
}

void Synthesizer::allNotesOff()
{
    for (const auto& [channel, instrument] : d->instruments)
        instrument->allNotesOff();
}

std::uint64_t Synthesizer::controlEventCount() const
{
    return d->controlEventCount;
}

void Synthesizer::dumpInfo(FILE* file) const
{
    fprintf(file, "Synthesizer %d instruments\n", int(d->instruments.size()));
    for (const auto& [channel, instrument] : d->instruments)
        instrument->dumpInfo(file);
    fflush(file);
}

void Synthesizer::addDecorator(std::shared_ptr<SynthesizerDecorator> decorator)
{
    if (!decorator) {
        Basalt::Trace::error("Synthesizer::addDecorator # Null decorator");
        return;
    }
    d->decorators.push_back(std::move(decorator));
}

void Synthesizer::clear()
{
    // Besides instruments and decorators this resets the gain and output channels to 1 and the
    // event count to 0, and prepareForCycle must run again before anything sounds. A reference
    // obtained from context() dangles afterwards.
    d = std::make_unique<D>();
}

const Context& Synthesizer::context() const
{
    return d->context;
}

int Synthesizer::greatestChannelIndex() const
{
    // The map is sorted, so its last key is the greatest: channels 1, 41 and 42 give 42. An empty
    // map gives 0, the same as channel 0 alone.
    return d->instruments.empty() ? 0 : d->instruments.rbegin()->first;
}

std::shared_ptr<Instrument> Synthesizer::instrument(int channel) const
{
    const auto found = d->instruments.find(channel);
    return found == d->instruments.end() ? nullptr : found->second;
}

std::size_t Synthesizer::instrumentCount() const
{
    return d->instruments.size();
}

float Synthesizer::masterGain() const
{
    return d->masterGain;
}

void Synthesizer::setMasterGain(float gain)
{
    d->masterGain = gain;
}

void Synthesizer::setOutputChannels(int channels)
{
    // A bad count keeps the old one, so outputChannels stays at least 1.
    if (channels <= 0) {
        Basalt::Trace::error("Synthesizer::setOutputChannels # Invalid channel count %d", channels);
        return;
    }
    d->outputChannels = channels;
}

void Synthesizer::prepareDefaultInstruments()
{
    // Results are ignored: a missing definition is traced and its channel left as it was, while
    // the others are still set.
    d->setInstrumentIdForChannel(1, SoundDefinitions::pianoId());
    d->setInstrumentIdForChannel(42, SoundDefinitions::violaId());
    d->setInstrumentIdForChannel(41, SoundDefinitions::violinId());
}

std::size_t Synthesizer::totalVoiceCount() const
{
    std::size_t total = 0;
    // Negative counts are taken as 0, so the unsigned conversion cannot wrap to a huge total.
    for (const auto& [channel, instrument] : d->instruments)
        total += std::size_t(std::max(0, instrument->totalVoiceCount()));
    return total;
}

} // namespace Toneforge
