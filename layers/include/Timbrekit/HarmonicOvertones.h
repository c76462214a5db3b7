#pragma once

#include <Timbrekit/timbrekit_export.h>

#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>

#include <QtGlobal>

#include <memory>
#include <vector>

namespace Timbrekit {

// Gives a voice its partials: every cycle it sets the voice's overtone count and each overtone's
// frequency (a multiple of the fundamental), amplitude (times the note's velocity) and kind (sine
// or noise) from the definition's list. It stands first in a layer stack; the other layer types
// scale what it sets.
class TIMBREKIT_EXPORT HarmonicOvertones : public Toneforge::Layer
{
public:
    struct OvertonePerIndex
    {
        float multiple = 1.0f; // of the voice's fundamental frequency
        float amplitude = 1.0f; // linear, before the velocity
        bool isSinusoid = true; // false: a band-limited noise partial

        bool operator==(const OvertonePerIndex&) const = default;
    };

    // What the editor's wizard asks for; applyWizardParameters turns it into a list. Not stored in
    // instrument files.
    class TIMBREKIT_EXPORT WizardParameters
    {
    public:
        virtual ~WizardParameters();

        int overtoneCount = 10;
        float oddLevel = -5.0f; // dB, overtones of odd 0-based index (multiples 2, 4, 6, ...)
        float evenLevel = -5.0f; // dB, overtones of even 0-based index (the fundamental, 3, 5, ...)
        float highAttenuation = 5.0f; // dB added over the first ten overtones, a ninth per index
        float overtoneStretch = 1.0f; // exponent of the frequency multiples
        bool noise = false;

        bool operator==(const WizardParameters&) const = default;
    };

    // The overtone list shared by the voices of a sound. Changing operations, reads and writes take
    // the definition's shared mutex; the accessors that return references do not.
    class TIMBREKIT_EXPORT Definition : public Toneforge::LayerDefinition
    {
    public:
        static constexpr quint32 maxOvertones = 10000;

        Definition();
        Definition(const Definition& other);
        Definition& operator=(const Definition& other);
        ~Definition() override;

        [[nodiscard]] std::shared_ptr<Toneforge::Layer> createLayer() override;

        // count overtones at multiples 1 to count, the amplitude falling linearly from first
        // towards last (without reaching it).
        void createHarmonicSeries(int count, float first, float last, bool sinusoid);
        // Rebuilds the list from wizardParameters().
        void applyWizardParameters();
        WizardParameters& wizardParameters() { return m_wizardParameters; }
        const std::vector<OvertonePerIndex>& overtTones() const { return m_overtones; }

        // Single overtones, for the editor: the results are held to 0.01 to 100; an index outside
        // the list changes nothing.
        void pitchChange(int index, float factor);
        void volumeChange(int index, float factor);
        void volumeSet(int index, float value);

    protected:
        void writeParameters(Wirepack::WriteStream& stream) const override;
        [[nodiscard]] bool readParameters(Wirepack::ReadStream& stream) override;

    private:
        OvertonePerIndex* overtone(int index);

        std::vector<OvertonePerIndex> m_overtones;
        WizardParameters m_wizardParameters;
    };

    HarmonicOvertones();
    HarmonicOvertones(const HarmonicOvertones& other);
    HarmonicOvertones& operator=(const HarmonicOvertones& other);
    ~HarmonicOvertones() override;

    void setDefinition(std::shared_ptr<Definition> definition);

    // Sets the overtones at once, so that the layers after it find them in their own noteOn.
    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context) override;
    void update(Toneforge::Voice& voice, const Toneforge::Context& context) override;

private:
    std::shared_ptr<Definition> m_definition;
};

} // namespace Timbrekit
