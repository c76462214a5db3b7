/*
 * Makes the inputs of the layer tests and reads back what the layers did. PlayedVoice drives a
 * voice in a fixed order: layers and cycle length first, then prepareForOperation, noteOn and one
 * prepareForCycle per cycle, after which the overtones can be read. Timeline and harmonicTone
 * describe the same music as notes and as samples. The byte helpers nest: items makes a payload,
 * layerFrame puts the plug-in id before it, and instrumentFile wraps the frame into a whole file.
 */
#include "LayerTestSupport.h"

#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/NoteVisual.h>

#include <Toneforge/Expression.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SoundDefinition.h>

#include <Wirepack/WriteStream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace LayerTest {

using Toneforge::Voice;

void KnownOvertones::update(Voice& voice, const Toneforge::Context&)
{
    // The count is set first, so that every index written below exists.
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

Timbrekit::OvertoneDynamics::NoteAmplitudes record(
    const std::vector<float>& durations, const std::vector<std::vector<float>>& overtones)
{
    Timbrekit::OvertoneDynamics::NoteAmplitudes made;
    made.setVolume(0);
    // The size has to be fixed before durations and amplitudes are filled in.
    made.resize(unsigned(durations.size()), unsigned(overtones.size()));
    for (size_t keypoint = 0; keypoint < durations.size(); ++keypoint) {
        made.setKeypointDuration(int(keypoint), durations[keypoint]);
        // The argument is ordered by overtone and then keypoint, the record the other way round.
        // Each inner list needs an entry for every duration.
        for (size_t overtone = 0; overtone < overtones.size(); ++overtone)
            made.setAmplitude(unsigned(keypoint), unsigned(overtone), overtones[overtone][keypoint]);
    }
    return made;
}

std::vector<float> harmonicTone(float f0, const std::vector<float>& amplitudes, int frames, int before, int after)
{
    std::vector<float> tone(size_t(before + frames + after), 0.0f);
    for (int n = 0; n < frames; ++n) {
        const double t = n / 44100.0;
        double value = 0.0;
        // Overtone j sounds at (j + 1) * f0: for 440 Hz and three amplitudes 440, 880 and 1320 Hz.
        // The sum runs in double to keep the phase exact over long tones.
        for (size_t j = 0; j < amplitudes.size(); ++j)
            value += amplitudes[j] * std::sin(2.0 * std::numbers::pi * f0 * double(j + 1) * t);
        tone[size_t(before + n)] = float(value);
    }
    return tone;
}

Timeline::Timeline(int bars)
    : track(std::make_shared<Scorebase::SequenceTrack>())
{
    structure.create44TimeSignature(bars);
    structure.addTempo(Scorebase::SongTimeStructure::SectionTempo(Scorebase::SongTime(0, 0.0f), 60.0f));
    // Comes after the signature and tempo it is built from. EXPECT is used because ASSERT cannot
    // return from a constructor.
    EXPECT_TRUE(structure.rebuildBeatList());
}

void Timeline::addNote(int key, float velocity, double beginSixteenths, float durationSixteenths)
{
    auto note = std::make_shared<Scorebase::NoteSequenceEvent>(
        0, Toneforge::NoteNumber(key), velocity, Scorebase::NoteVisual(), QChar());
    // The begin goes through the time structure while the duration stays in sixteenths. The key is
    // passed on unchecked, which lets tests add notes such as 128 or -1.
    note->setBeginTime(structure.sixteenthToSongTime(beginSixteenths));
    note->setDurationSixteenths(durationSixteenths);
    track->addSequenceEvent(note);
}

PlayedVoice::PlayedVoice(std::vector<std::shared_ptr<Toneforge::Layer>> layers, int samplesPerCycle)
{
    voice.setLayers(layers);
    context.setSamplesPerCycle(samplesPerCycle);
    voice.prepareForOperation(context);
}

void PlayedVoice::noteOn(int key, float velocity)
{
    // Remembered so that noteOff releases the same key; before the first noteOn it is 69.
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

// Returns copies, so the values of one cycle can be compared with those of a later one.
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
    // The type held by each item decides what is written: 1 goes out as an integer and 1.0f as a
    // float.
    for (const Item& item : payload)
        std::visit([&](auto value) { stream.write(value); }, item);
    return stream.data();
}

QByteArray layerFrame(const char* id, const QByteArray& payload)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    stream.writeStrId(Toneforge::LayerPluginId(id));
    // The payload is already in stream form and is appended as it is.
    stream.writeRawData(payload);
    return stream.data();
}

QByteArray written(const Toneforge::LayerDefinition& definition)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    // A failed write fails the test, but the bytes produced so far are still returned.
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
    // The count has to match the single frame that follows.
    stream.write<qint32>(1);
    stream.writeRawData(frame);
    return stream.data();
}

} // namespace LayerTest
