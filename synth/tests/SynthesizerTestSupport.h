#pragma once

// What the synthesizer, database and module tests share: definitions built on the tests' partials
// layer, and a decorator that writes down every call it sees.

#include <ToneforgeTest/PartialsLayer.h>

#include <Toneforge/Context.h>
#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerDecorator.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SynthTest {

inline std::shared_ptr<Toneforge::SoundDefinition> makeDefinition(const char* id,
    Voicebook::Technique technique = Voicebook::Technique::arco,
    std::vector<TestLayers::Partial> partials = {{1.0f, 0.5f}, {2.0f, 0.25f}})
{
    auto definition = std::make_shared<Toneforge::SoundDefinition>();
    definition->setInstrumentId(Toneforge::InstrumentDefinitionId(id));
    Toneforge::Expression expression;
    expression.technique = technique;
    definition->setExpression(expression);
    definition->addLayerToBack(TestLayers::makePartials(std::move(partials)));
    return definition;
}

inline std::shared_ptr<Toneforge::NoteOn> noteOn(int channel, int key, float velocity = 1.0f)
{
    return std::make_shared<Toneforge::NoteOn>(channel, key, velocity, 1.0f);
}

inline std::shared_ptr<Toneforge::NoteOff> noteOff(int channel, int key)
{
    return std::make_shared<Toneforge::NoteOff>(channel, key, 0.5f);
}

// "<name>:<call>" per call: "on 1/60" and "off 1/60" for events (channel/key), "cycle 64" for
// prepareForCycle, "out <loudness of out[0]>" for calculateCycle. Thread-safe, for the module's tests.
class RecordingDecorator : public Toneforge::SynthesizerDecorator
{
public:
    explicit RecordingDecorator(std::string name = "d")
        : m_name(std::move(name))
    { }

    void prepareForOperation(Toneforge::Synthesizer& synthesizer) override { record(synthesizer, "operation"); }
    void control(Toneforge::Synthesizer& synthesizer, std::shared_ptr<Toneforge::MusicEvent> event) override
    {
        std::string text;
        if (event->type() == Toneforge::MusicEvent::NoteOnType)
            text = "on " + std::to_string(event->channel()) + "/"
                + std::to_string(int(static_cast<const Toneforge::NoteOn&>(*event).noteNumber()));
        else
            text = "off " + std::to_string(event->channel()) + "/"
                + std::to_string(int(static_cast<const Toneforge::NoteOff&>(*event).noteNumber()));
        record(synthesizer, text);
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    void prepareForCycle(Toneforge::Synthesizer& synthesizer, int frames) override
    {
        record(synthesizer, "cycle " + std::to_string(frames));
    }
    void calculateCycle(Toneforge::Synthesizer& synthesizer, float** out) override
    {
        const int frames = synthesizer.context().samplesPerCycle();
        record(synthesizer, "out " + std::to_string(loudness(out[0], frames)));
        for (int i = 0; i < frames; ++i)
            out[0][i] *= scaleOutput;
    }

    // The sum of the magnitudes, as the decorator writes it down.
    static float loudness(const float* samples, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += std::fabs(samples[i]);
        return sum;
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::shared_ptr<Toneforge::MusicEvent>> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The synthesizer of the last call.
    const Toneforge::Synthesizer* synthesizer() const { return m_synthesizer; }

    // calculateCycle multiplies out[0] by it, to show that a decorator may change the output.
    float scaleOutput = 1.0f;
    // A journal shared by several decorators, to see their order; their own calls are kept too.
    std::vector<std::string>* shared = nullptr;

private:
    void record(Toneforge::Synthesizer& synthesizer, std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_synthesizer = &synthesizer;
        if (shared)
            shared->push_back(m_name + ":" + call);
        m_calls.push_back(std::move(call));
    }

    std::string m_name;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::shared_ptr<Toneforge::MusicEvent>> m_events;
    const Toneforge::Synthesizer* m_synthesizer = nullptr;
};

// Output buffers for a few channels, each filled with a marker so that a test sees what was written.
class Buffers
{
public:
    static constexpr float marker = 7.0f;

    Buffers(int channels, int frames)
        : m_data(size_t(channels), std::vector<float>(size_t(frames), marker))
    {
        for (auto& channel : m_data)
            m_pointers.push_back(channel.data());
    }

    float** out() { return m_pointers.data(); }
    const std::vector<float>& channel(int index) const { return m_data[size_t(index)]; }
    bool isAll(int index, float value) const
    {
        for (float sample : m_data[size_t(index)]) {
            if (!(sample == value))
                return false;
        }
        return true;
    }

private:
    std::vector<std::vector<float>> m_data;
    std::vector<float*> m_pointers;
};

} // namespace SynthTest
