#pragma once

#include <Timbrekit/timbrekit_export.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/Voice.h>

#include <memory>
#include <vector>

namespace Timbrekit {

// A diagnostic layer: it changes nothing in the sound and keeps a copy of its voice's overtones as
// they were when it last ran, so that a tool can look at what the layers before it produced. At the
// end of a stack it sees the work of the whole stack.
class TIMBREKIT_EXPORT OvertoneMemory : public Toneforge::Layer
{
public:
    // No parameters, and an empty payload.
    class TIMBREKIT_EXPORT Definition : public Toneforge::LayerDefinition
    {
    public:
        Definition();
        Definition(const Definition& other);
        Definition& operator=(const Definition& other);
        ~Definition() override;

        // The layer keeps no link to its definition.
        [[nodiscard]] std::shared_ptr<Toneforge::Layer> createLayer() override;

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        [[nodiscard]] bool readParameters(Wirepack::ReadStream& stream) override;
    };

    OvertoneMemory();
    OvertoneMemory(const OvertoneMemory& other);
    OvertoneMemory& operator=(const OvertoneMemory& other);
    ~OvertoneMemory() override;

    void prepareForOperation(Toneforge::Voice& voice, const Toneforge::Context& context) override;
    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context) override;
    void noteOff(Toneforge::Voice& voice, const Toneforge::NoteOff& event, const Toneforge::Context& context) override;
    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

    // Empty until the layer first runs.
    const std::vector<Toneforge::Voice::OverTone>& overtones() const { return m_overtones; }

private:
    std::vector<Toneforge::Voice::OverTone> m_overtones;
};

} // namespace Timbrekit
