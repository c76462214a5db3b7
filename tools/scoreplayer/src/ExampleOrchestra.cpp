#include <ScorePlayer/ExampleOrchestra.h>

#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>

#include <Toneforge/InstrumentDB.h>
#include <Toneforge/Synthesizer.h>

#include <Voicebook/InstrumentId.h>
#include <Voicebook/Instruments.h>

#include <Basalt/Trace.h>

namespace ScorePlayer {

using Timbrekit::SynthesisExamples;

namespace {

const Toneforge::InstrumentDefinitionId& exampleId(SynthesisExamples::InstrumentType type)
{
    switch (type) {
    case SynthesisExamples::BasicTestInstrument2:
        return SynthesisExamples::basicTestInstrument2Id();
    case SynthesisExamples::BasicNoiseInstrument1:
        return SynthesisExamples::basicTestInstrumentNoise1Id();
    case SynthesisExamples::BasicTestInstrument1:
        break;
    }
    return SynthesisExamples::basicTestInstrument1Id();
}

} // namespace

SynthesisExamples::InstrumentType ExampleOrchestra::instrumentTypeFor(const Voicebook::InstrumentId& instrument)
{
    using Voicebook::Instruments;
    if (instrument == Instruments::violinId() || instrument == Instruments::violaId()
        || instrument == Instruments::celloId())
        return SynthesisExamples::BasicTestInstrument2;
    return SynthesisExamples::BasicTestInstrument1;
}

std::shared_ptr<Toneforge::Synthesizer> ExampleOrchestra::seat(Scorebase::Song& song)
{
    if (song.trackCount() == 0) {
        Basalt::Trace::error("ExampleOrchestra::seat # The song has no tracks");
        return {};
    }
    // Held while the synthesizers are built, so that each example is filed once and found again.
    const std::shared_ptr<Toneforge::InstrumentDB> database = Toneforge::InstrumentDB::instance();

    std::shared_ptr<Toneforge::Synthesizer> synthesizer;
    for (size_t index = 0; index < song.trackCount(); ++index) {
        const std::shared_ptr<Scorebase::SequenceTrack> track = song.track(index);
        const int channel = int(index);
        track->moveAllEventsToChannel(channel);
        const SynthesisExamples::InstrumentType type = instrumentTypeFor(track->metaData().instrumentId());
        // The factory's synthesizer plays its example on channel 0 and files it in the database;
        // the other channels take their example from there, so it is always found.
        std::shared_ptr<Toneforge::Synthesizer> example = SynthesisExamples::createSynthesizer(type);
        if (!synthesizer) {
            synthesizer = example;
            continue;
        }
        (void)synthesizer->setInstrumentIdForChannel(channel, exampleId(type));
    }
    return synthesizer;
}

} // namespace ScorePlayer
