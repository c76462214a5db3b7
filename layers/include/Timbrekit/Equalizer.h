#pragma once

#include <Timbrekit/timbrekit_export.h>
#include <Tonemath/Math/Mapping1D.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>

#include <memory>

namespace Timbrekit {

// Shapes a voice's spectrum: every cycle each overtone's amplitude is multiplied by a gain curve
// at the frequency the earlier layers of the stack gave the overtone for this cycle.
class TIMBREKIT_EXPORT Equalizer : public Toneforge::Layer
{
public:
    // The gain curve: x a frequency in Hz, y a linear gain, linear in Hz between the points.
    class TIMBREKIT_EXPORT Definition : public Toneforge::LayerDefinition
    {
    public:
        Definition();
        Definition(const Definition& other);
        Definition& operator=(const Definition& other);
        ~Definition() override;

        [[nodiscard]] std::shared_ptr<Toneforge::Layer> createLayer() override;

        // 1 for an empty curve.
        float calculateGain(float hz) const;
        const Tonemath::Math::Mapping1D<float>& mapping() const { return m_mapping; }
        // Takes the shared mutex, so a curve may be replaced while the sound plays.
        void setMapping(const Tonemath::Math::Mapping1D<float>& mapping);

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        [[nodiscard]] bool readParameters(Wirepack::ReadStream& stream) override;

    private:
        Tonemath::Math::Mapping1D<float> m_mapping;
    };

    Equalizer();
    Equalizer(const Equalizer& other);
    Equalizer& operator=(const Equalizer& other);
    ~Equalizer() override;

    void setDefinition(std::shared_ptr<Definition> definition);

    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

private:
    std::shared_ptr<Definition> m_definition;
};

} // namespace Timbrekit
