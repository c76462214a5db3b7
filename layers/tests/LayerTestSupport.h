#pragma once

// What the layer tests share: a voice driven the way a sound drives it, with a first layer that
// gives it known overtones, and the byte forms of payloads and instrument definition files.

#include <Timbrekit/OvertoneDynamics.h>

#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTimeStructure.h>

#include <Toneforge/Context.h>
#include <Toneforge/Layer.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/Voice.h>

#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <QByteArray>

#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

namespace LayerTest {

// Sets the same overtones at note-on and every cycle, as the first layer of a stack does, so the
// layers behind it start each cycle from known values.
class KnownOvertones : public Toneforge::Layer
{
public:
    explicit KnownOvertones(std::vector<Toneforge::Voice::OverToneParameters> overtones)
        : m_overtones(std::move(overtones))
    { }

    void noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn&, const Toneforge::Context& context) override
    {
        update(voice, context);
    }
    void update(Toneforge::Voice& voice, const Toneforge::Context&) override;

private:
    std::vector<Toneforge::Voice::OverToneParameters> m_overtones;
};

// Sine overtones at the frequencies, all of amplitude 1.
std::shared_ptr<KnownOvertones> overtonesAt(std::vector<float> frequencies);

// A voice with its layer stack, played cycle by cycle.
class PlayedVoice
{
public:
    PlayedVoice(std::vector<std::shared_ptr<Toneforge::Layer>> layers, int samplesPerCycle);

    void noteOn(int key, float velocity);
    void noteOff();
    void cycle();

    std::vector<float> amplitudes() const;
    std::vector<float> frequencies() const;
    float amplitude(size_t index) const { return voice.overtoneParameters(index).amplitude; }

    Toneforge::Voice voice;
    Toneforge::Context context;

private:
    int m_key = 69;
};

// An overtone dynamics record of volume 0 with the keypoint durations and, per overtone, its
// amplitude at every keypoint.
Timbrekit::OvertoneDynamics::NoteAmplitudes record(
    const std::vector<float>& durations, const std::vector<std::vector<float>>& overtones);

// Harmonics of f0 with the amplitudes for frames frames at 44100 Hz, with silence before and after.
std::vector<float> harmonicTone(float f0, const std::vector<float>& amplitudes, int frames, int before, int after);

// A track and its time structure: 4/4 at 60 quarters a minute, so a sixteenth lasts 0.25 s.
struct Timeline
{
    explicit Timeline(int bars = 40);
    // A note of the key and velocity from the sixteenth on, lasting the sixteenths.
    void addNote(int key, float velocity, double beginSixteenths, float durationSixteenths);

    std::shared_ptr<Scorebase::SequenceTrack> track;
    Scorebase::SongTimeStructure structure;
};

// A payload as a list of 4-byte items.
using Item = std::variant<qint32, float>;
QByteArray items(const std::vector<Item>& payload);

// One layer as the engine frames it: the plug-in id, then the payload.
QByteArray layerFrame(const char* id, const QByteArray& payload);
// What the definition writes: its framed layer.
QByteArray written(const Toneforge::LayerDefinition& definition);

// An instrument definition file of the current version whose only layer is the frame.
QByteArray instrumentFile(const QByteArray& frame);

} // namespace LayerTest
