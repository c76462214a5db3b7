#include "LayerTestSupport.h"

#include <Toneforge/Expression.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SoundDefinition.h>

#include <Wirepack/WriteStream.h>

#include <gtest/gtest.h>

namespace LayerTest {

using Toneforge::Voice;

void KnownOvertones::update(Voice& voice, const Toneforge::Context&)
{
    voice.setOvertoneCount(m_overtones.size());
    for (size_t i = 0; i < m_overtones.size(); ++i)
        voice.setOvertoneParameters(i, m_overtones[i]);
}

std::shared_ptr<KnownOvertones> overtonesAt(std::vector<float> frequencies)
{
    std::vector<Voice::OverToneParameters> overtones;
    for (float frequency : frequencies)
        overtones.push_back({frequency, 1.0f, true});
    return std::make_shared<KnownOvertones>(std::move(overtones));
}

PlayedVoice::PlayedVoice(std::vector<std::shared_ptr<Toneforge::Layer>> layers, int samplesPerCycle)
{
    voice.setLayers(layers);
    context.setSamplesPerCycle(samplesPerCycle);
    voice.prepareForOperation(context);
}

void PlayedVoice::noteOn(int key, float velocity)
{
    m_key = key;
    voice.noteOn(Toneforge::NoteOn(0, key, velocity, 1.0f), context);
}

void PlayedVoice::noteOff()
{
    voice.noteOff(Toneforge::NoteOff(0, m_key, 0.0f), context);
}

void PlayedVoice::cycle()
{
    voice.prepareForCycle(context);
}

std::vector<float> PlayedVoice::amplitudes() const
{
    std::vector<float> result;
    for (size_t i = 0; i < voice.overtoneCount(); ++i)
        result.push_back(voice.overtoneParameters(i).amplitude);
    return result;
}

std::vector<float> PlayedVoice::frequencies() const
{
    std::vector<float> result;
    for (size_t i = 0; i < voice.overtoneCount(); ++i)
        result.push_back(voice.overtoneParameters(i).frequency);
    return result;
}

QByteArray items(const std::vector<Item>& payload)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    for (const Item& item : payload)
        std::visit([&](auto value) { stream.write(value); }, item);
    return stream.data();
}

QByteArray layerFrame(const char* id, const QByteArray& payload)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    stream.writeStrId(Toneforge::LayerPluginId(id));
    stream.writeRawData(payload);
    return stream.data();
}

QByteArray written(const Toneforge::LayerDefinition& definition)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    EXPECT_TRUE(definition.write(stream));
    return stream.data();
}

QByteArray instrumentFile(const QByteArray& frame)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes, 3);
    stream.writeByteArray("lumbrin-instrument-definition");
    stream.write<qint32>(3);
    // The head of a sound without id and name, then a count of one layer and its frame.
    stream.writeByteArray("korvale-sound");
    Toneforge::Expression().write(stream);
    stream.writeByteArray(QByteArray()); // id
    stream.writeByteArray(QByteArray()); // name
    stream.write<qint32>(1);
    stream.writeRawData(frame);
    return stream.data();
}

} // namespace LayerTest
