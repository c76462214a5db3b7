#pragma once

// A small layer type of the tests' own: it sets a fixed list of partials (multiples of the voice's
// fundamental) at note-on and every cycle, finishes the voice at note-off when asked to, and counts
// its callbacks. It is registered as "test.Partials".

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/Voice.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace TestLayers {

struct Partial
{
    float multiple = 1.0f;
    float amplitude = 1.0f;
    bool isSinusoid = true;

    bool operator==(const Partial&) const = default;
};

class PartialsLayer : public Toneforge::Layer
{
public:
    class Definition : public Toneforge::LayerDefinition
    {
    public:
        std::shared_ptr<Toneforge::Layer> createLayer() override;

        std::vector<Partial> partials{Partial{}};
        bool finishOnNoteOff = true;
        // Called inside every callback of the layer objects, for tests that look at the state then.
        std::function<void(const char* callback)> probe;

        std::atomic<int> noteOns{0};
        std::atomic<int> noteOffs{0};
        std::atomic<int> updates{0};
        std::atomic<int> preparations{0};

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        bool readParameters(Wirepack::ReadStream& stream) override;
    };

    explicit PartialsLayer(std::shared_ptr<Definition> definition)
        : m_definition(std::move(definition))
    { }

    void prepareForOperation(Toneforge::Voice& voice, const Toneforge::Context& context) override;
    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context) override;
    void noteOff(Toneforge::Voice& voice, const Toneforge::NoteOff& event, const Toneforge::Context& context) override;
    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

    const std::shared_ptr<Definition>& definition() const { return m_definition; }

private:
    void setPartials(Toneforge::Voice& voice);
    std::shared_ptr<Definition> m_definition;
};

// A second registered type with a payload of one int32, for tests that mix types.
class GainLayer : public Toneforge::Layer
{
public:
    class Definition : public Toneforge::LayerDefinition
    {
    public:
        std::shared_ptr<Toneforge::Layer> createLayer() override { return std::make_shared<GainLayer>(); }
        int code = 7;

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        bool readParameters(Wirepack::ReadStream& stream) override;
    };

    void update(Toneforge::Voice&, const Toneforge::Context&) override { }
};

// A definition class that no plug-in registers.
class UnregisteredDefinition : public Toneforge::LayerDefinition
{
public:
    std::shared_ptr<Toneforge::Layer> createLayer() override;

protected:
    void writeParameters(Wirepack::WriteStream& stream) const override;
    bool readParameters(Wirepack::ReadStream&) override { return true; }
};

// Registered under an id of 40 characters, which the registry keeps as an empty id.
class LongIdDefinition : public UnregisteredDefinition
{ };

std::shared_ptr<PartialsLayer::Definition> makePartials(std::vector<Partial> partials);

} // namespace TestLayers
