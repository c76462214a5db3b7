#pragma once

// Songs of a few notes for the player's tests, and what to look for in a rendering.

#include <ScorebaseTest/TestEvents.h>

#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <Voicebook/InstrumentId.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace PlayerTest {

struct Note
{
    Scorebase::SongTime begin;
    int key;
    float sixteenths;
};

inline std::shared_ptr<Scorebase::SequenceTrack> track(const std::vector<Note>& notes, const char* instrument)
{
    auto result = std::make_shared<Scorebase::SequenceTrack>();
    result->metaData().setInstrumentId(Voicebook::InstrumentId(instrument));
    for (const Note& note : notes)
        result->addSequenceEvent(ScoreTest::makeNote(note.begin, note.key, note.sixteenths));
    return result;
}

// 4/4 at the tempo: at 120 quarters a minute a bar lasts two seconds.
inline std::shared_ptr<Scorebase::Song> song(int bars, float quartersPerMinute = 120.0f)
{
    auto result = std::make_shared<Scorebase::Song>();
    result->timing()->setFixedTempo(quartersPerMinute);
    result->timing()->create44TimeSignature(bars);
    return result;
}

// Peak of |sample| between the seconds of a mono 44100 Hz rendering.
inline float peak(const std::vector<float>& samples, double from, double to)
{
    const size_t begin = std::min(samples.size(), size_t(std::max(0.0, from) * 44100));
    const size_t end = std::min(samples.size(), size_t(std::max(0.0, to) * 44100));
    float result = 0.0f;
    for (size_t i = begin; i < end; ++i)
        result = std::max(result, std::fabs(samples[i]));
    return result;
}

} // namespace PlayerTest
