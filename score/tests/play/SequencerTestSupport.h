#pragma once

// What the sequencer and its module's tests share: a sound that really sounds (the synthesizer
// tests' partials layer), songs of a few notes, and a decorator that writes down the events.

#include <ToneforgeTest/PartialsLayer.h>
#include <ScorebaseTest/TestEvents.h>

#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <Toneforge/MusicEvent.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SoundDefinition.h>
#include <Toneforge/Synthesizer.h>
#include <Toneforge/SynthesizerDecorator.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SequencerTest {

struct Note
{
    Scorebase::SongTime begin;
    int key;
    float sixteenths;
};

inline std::shared_ptr<Toneforge::SoundDefinition> soundDefinition()
{
    auto definition = std::make_shared<Toneforge::SoundDefinition>();
    definition->setInstrumentId(Toneforge::InstrumentDefinitionId("test.sequencer"));
    Toneforge::Expression expression;
    expression.technique = Voicebook::Technique::arco;
    definition->setExpression(expression);
    definition->addLayerToBack(TestLayers::makePartials({{1.0f, 0.3f}, {3.0f, 0.1f}}));
    return definition;
}

inline std::shared_ptr<Scorebase::SequenceTrack> track(const std::vector<Note>& notes, int channel)
{
    auto result = std::make_shared<Scorebase::SequenceTrack>();
    result->setChannel(channel);
    for (const Note& note : notes)
        result->addSequenceEvent(ScoreTest::makeNote(note.begin, note.key, note.sixteenths));
    return result;
}

// 4/4 at 120 quarters a minute: a bar lasts two seconds, a sixteenth an eighth of a second.
inline std::shared_ptr<Scorebase::Song> song(const std::vector<Note>& notes, int bars, int channel)
{
    auto result = std::make_shared<Scorebase::Song>();
    result->timing()->setFixedTempo(120.0f);
    result->timing()->create44TimeSignature(bars);
    result->addTrack(track(notes, channel));
    return result;
}

inline std::shared_ptr<Toneforge::Synthesizer> synthesizer(int channel)
{
    auto result = std::make_shared<Toneforge::Synthesizer>();
    EXPECT_TRUE(result->addSoundForChannel(channel, soundDefinition()->createSound(16)));
    return result;
}

// "on <key>" and "off <key>" for every event. Thread-safe.
class EventLog : public Toneforge::SynthesizerDecorator
{
public:
    void control(Toneforge::Synthesizer&, std::shared_ptr<Toneforge::MusicEvent> event) override
    {
        const bool on = event->type() == Toneforge::MusicEvent::NoteOnType;
        const int key = on ? int(static_cast<const Toneforge::NoteOn&>(*event).noteNumber())
                           : int(static_cast<const Toneforge::NoteOff&>(*event).noteNumber());
        std::lock_guard lock(m_mutex);
        m_entries.push_back((on ? "on " : "off ") + std::to_string(key));
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

} // namespace SequencerTest
