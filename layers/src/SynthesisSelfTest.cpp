// The examples' self-test: each example rendered into a WAV file of the working directory.

#include <Timbrekit/SynthesisExamples.h>

#include <Toneforge/Context.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/Synthesizer.h>

#include <Signalry/AudioFileOutputUtil.h>

#include <Basalt/Trace.h>

#include <QString>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace Timbrekit {

using Basalt::Trace;
using Signalry::AudioFileOutputUtil;

namespace {

constexpr int fileSampleRate = 44100;
constexpr int synthesizerCycleFrames = 33;

QString fileName(const char* format, int type)
{
    char name[128];
    std::snprintf(name, sizeof(name), format, type);
    return QString::fromLatin1(name);
}

// Whole cycles until the seconds are covered.
void renderSound(
    AudioFileOutputUtil::Handle& file, Toneforge::Sound& sound, const Toneforge::Context& context, double seconds)
{
    const int samplesPerCycle = context.samplesPerCycle();
    if (samplesPerCycle < 1)
        return;
    std::vector<float> buffer(static_cast<size_t>(samplesPerCycle));
    for (std::int64_t written = 0; seconds * double(context.sampleRate()) > double(written);
         written += samplesPerCycle) {
        sound.prepareForCycle(context);
        for (float& sample : buffer) {
            float frame[2] = {0.0f, 0.0f};
            sound.synthesizeOneSample(frame, context);
            sample = frame[0];
        }
        // A refused block is traced; the self-test renders on, and its file shows how far it got.
        (void)file.writeFrames(buffer.data(), samplesPerCycle);
    }
}

void renderSynthesizer(AudioFileOutputUtil::Handle& file, Toneforge::Synthesizer& synthesizer, double seconds)
{
    float buffer[synthesizerCycleFrames];
    float* channels[] = {buffer};
    for (std::int64_t written = 0; seconds * double(fileSampleRate) > double(written);
         written += synthesizerCycleFrames) {
        synthesizer.prepareForCycle(synthesizerCycleFrames);
        synthesizer.calculateCycle(channels);
        // As in renderSound: a refused block is traced and the rendering goes on.
        (void)file.writeFrames(buffer, synthesizerCycleFrames);
    }
}

} // namespace

void SynthesisExamples::runTests()
{
    for (InstrumentType type : {BasicTestInstrument1, BasicTestInstrument2}) {
        testBasicInstrument(type);
        testBasicSynthesizer(type);
    }
}

void SynthesisExamples::testBasicInstrument(InstrumentType type)
{
    Toneforge::Context context;
    Trace::info("SynthesisTest::testBasicInstrument # Created context");
    std::shared_ptr<Toneforge::Sound> sound = createSound(type, context);
    // No sound, no file: there is nothing to play (createSound traced the type).
    if (!sound)
        return;
    Trace::info("SynthesisTest::testBasicInstrument # Created instrument");

    AudioFileOutputUtil output(fileName("test-instrument-%d.wav", type), 1, fileSampleRate);
    AudioFileOutputUtil::Handle* file = output.handle();
    Trace::info("SynthesisTest::testBasicInstrument # Audio file opened %p", static_cast<void*>(file));
    if (!file)
        return;

    // Prepared before its first note, so the note starts with the layers set to the context.
    sound->prepareForOperation(context);
    sound->noteOn(Toneforge::NoteOn(0, 45, 0.4f, 1.0f), context);
    renderSound(*file, *sound, context, 1.0);
    Trace::info("SynthesisTest::testBasicInstrument # Synthesis 1 done");

    sound->noteOn(Toneforge::NoteOn(0, 42, 0.3f, 1.0f), context);
    sound->noteOn(Toneforge::NoteOn(0, 47, 0.15f, 1.0f), context);
    // The first note still sounds: its envelope lasts longer than a second.
    const int freeVoices1 = sound->countFreeVoices();
    if (freeVoices1 != 61)
        Trace::error("SynthesisTest::testBasicInstrument # Incorrect freeVoices1 : %d", freeVoices1);

    // Held notes sound until their note-offs; the releases end well within the next two seconds.
    for (int key : {45, 42, 47})
        sound->noteOff(Toneforge::NoteOff(0, key, 0.0f), context);
    renderSound(*file, *sound, context, 2.0);
    const int freeVoices2 = sound->countFreeVoices();
    Trace::info("SynthesisTest::testBasicInstrument # Synthesis 2 done - %d free voices", freeVoices2);
    if (freeVoices2 != 64)
        Trace::error("SynthesisTest::testBasicInstrument # Incorrect freeVoices2 : %d", freeVoices2);
    Trace::info("SynthesisTest::test1 # EXIT");
}

void SynthesisExamples::testBasicSynthesizer(InstrumentType type)
{
    std::shared_ptr<Toneforge::Synthesizer> synthesizer
        = type == BasicTestInstrument1 ? createSynthesizer1() : createSynthesizer2();
    Trace::info("SynthesisTest::testBasicSynthesizer # Created synthesizer");

    AudioFileOutputUtil output(fileName("test-synthesizer-%d.wav", type), 1, fileSampleRate);
    AudioFileOutputUtil::Handle* file = output.handle();
    Trace::info("SynthesisTest::testBasicSynthesizer # Audio file opened %p", static_cast<void*>(file));
    if (!file)
        return;

    synthesizer->prepareForOperation();
    for (int key : {57, 64, 62, 60}) {
        synthesizer->control(std::make_shared<Toneforge::NoteOn>(0, key, 0.4f, 1.0f));
        renderSynthesizer(*file, *synthesizer, 1.0);
        synthesizer->control(std::make_shared<Toneforge::NoteOff>(0, key, 0.0f));
    }
}

} // namespace Timbrekit
