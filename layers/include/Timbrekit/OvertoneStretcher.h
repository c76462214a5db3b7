#pragma once

#include <Timbrekit/timbrekit_export.h>
#include <Tonemath/Math/Mapping1D.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>

#include <memory>

namespace Timbrekit {

// Detunes the overtones of a voice away from exact harmonics: every cycle each overtone's
// frequency is multiplied by a factor that depends on its index, blended with no stretch by a
// weight that depends on the note's fundamental frequency.
//
// It multiplies in place, so it relies on an earlier layer (HarmonicOvertones) setting the
// frequencies afresh every cycle; the layers after it see the stretched frequencies.
class TIMBREKIT_EXPORT OvertoneStretcher : public Toneforge::Layer
{
public:
    // The weight curve maps the fundamental in Hz to a weight (0 no stretch, 1 the full stretch);
    // the stretch curve maps the 0-based overtone index to a frequency factor. Every operation but
    // the reference accessors takes the shared mutex.
    class TIMBREKIT_EXPORT Definition : public Toneforge::LayerDefinition
    {
    public:
        Definition();
        Definition(const Definition& other);
        Definition& operator=(const Definition& other);
        ~Definition() override;

        [[nodiscard]] std::shared_ptr<Toneforge::Layer> createLayer() override;

        // 1 for an empty stretch curve; a full stretch for an empty weight curve.
        float calculateStretchFactor(float baseHz, int index) const;

        const Tonemath::Math::Mapping1D<float>& weightMapping() const { return m_weightMapping; }
        const Tonemath::Math::Mapping1D<float>& stretchMapping() const { return m_stretchMapping; }
        void setWeightMapping(const Tonemath::Math::Mapping1D<float>& mapping);
        void setStretchMapping(const Tonemath::Math::Mapping1D<float>& mapping);

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        [[nodiscard]] bool readParameters(Wirepack::ReadStream& stream) override;

    private:
        Tonemath::Math::Mapping1D<float> m_weightMapping;
        Tonemath::Math::Mapping1D<float> m_stretchMapping;
    };

    OvertoneStretcher();
    OvertoneStretcher(const OvertoneStretcher& other);
    OvertoneStretcher& operator=(const OvertoneStretcher& other);
    ~OvertoneStretcher() override;

    void setDefinition(std::shared_ptr<Definition> definition);

    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

private:
    std::shared_ptr<Definition> m_definition;
};

} // namespace Timbrekit
