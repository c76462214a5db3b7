#pragma once

#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/SynthesizerBase.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A synthesizer that only writes down the control events it is given. Tracks overwrite one NoteOn
// and one NoteOff for every note, so what it keeps are copies.
class RecordingSynthesizer : public Toneforge::SynthesizerBase
{
public:
    struct Record
    {
        bool on;
        int channel;
        int key;
        float velocity;
        Toneforge::Expression expression;
    };

    bool addSoundForChannel(int, std::shared_ptr<Toneforge::Sound>) override { return true; }
    bool setInstrumentIdForChannel(int, const Toneforge::InstrumentDefinitionId&) override { return true; }
    void prepareForOperation() override { }
    void control(std::shared_ptr<Toneforge::MusicEvent> event) override
    {
        if (event->type() == Toneforge::MusicEvent::NoteOnType) {
            const auto& on = static_cast<const Toneforge::NoteOn&>(*event);
            records.push_back({true, on.channel(), on.noteNumber(), on.velocity01(), on.expression()});
        } else {
            const auto& off = static_cast<const Toneforge::NoteOff&>(*event);
            records.push_back({false, off.channel(), off.noteNumber(), off.velocity01(), {}});
        }
    }
    void prepareForCycle(int) override { }
    void calculateCycle(float**) override { }
    void allNotesOff() override { }

    // Notes turned on and not yet off, matched by channel and key.
    int stillSounding() const
    {
        std::map<std::pair<int, int>, int> sounding;
        for (const Record& record : records) {
            int& count = sounding[{record.channel, record.key}];
            count = record.on ? count + 1 : std::max(0, count - 1);
        }
        int total = 0;
        for (const auto& entry : sounding)
            total += entry.second;
        return total;
    }
    int count(bool on, int key) const
    {
        int n = 0;
        for (const Record& record : records)
            n += record.on == on && record.key == key;
        return n;
    }

    std::vector<Record> records;
};
