#pragma once

#include <Scorebase/TimedNotes.h>

#include <cmath>
#include <random>
#include <vector>

namespace HearkenMatchTest {

// A score of notes and a rendering of how a player played them: each note may be shifted in time
// and pitch, or left out.
struct PlayedNote
{
    int key = 69;
    double begin = 0.0;
    double end = 0.5;
    double timeShift = 0.0; // seconds later than written
    double centsShift = 0.0;
    bool played = true;
};

inline float keyFrequency(double key)
{
    return float(440.0 * std::pow(2.0, (key - 69.0) / 12.0));
}

inline Scorebase::TimedNotes timedNotes(const std::vector<PlayedNote>& notes)
{
    Scorebase::TimedNotes timed;
    for (const PlayedNote& p : notes) {
        Scorebase::TimedNotes::Note note;
        note.event.setNoteNumber(Toneforge::NoteNumber(p.key));
        note.beginSeconds = float(p.begin);
        note.endSeconds = float(p.end);
        timed.addNote(note);
    }
    return timed;
}

// Harmonic tones with a 10 ms attack and a 40 ms release, vibrato of 10 cents, white noise and an
// optional delay of the whole rendering.
inline std::vector<float> render(const std::vector<PlayedNote>& notes, const std::vector<float>& harmonics,
    double seconds, double delay = 0.0, float noise = 0.001f, float rate = 44100.0f)
{
    std::vector<float> out(size_t(seconds * rate), 0.0f);
    for (const PlayedNote& p : notes) {
        if (!p.played)
            continue;
        const double f = keyFrequency(p.key + p.centsShift / 100.0);
        const double start = p.begin + p.timeShift + delay;
        const double stop = p.end + p.timeShift + delay;
        double phase = 0.0;
        for (size_t i = size_t(std::max(0.0, start * rate)); i < out.size() && i < size_t((stop + 0.04) * rate); ++i) {
            const double t = double(i) / rate - start;
            const double attack = std::min(1.0, t / 0.01);
            const double release = double(i) / rate > stop ? std::max(0.0, 1.0 - (double(i) / rate - stop) / 0.04) : 1.0;
            phase += 2.0 * M_PI * f * std::pow(2.0, 10.0 / 1200.0 * std::sin(2.0 * M_PI * 5.0 * t)) / rate;
            double x = 0.0;
            for (size_t h = 0; h < harmonics.size(); ++h)
                if ((h + 1) * f < rate / 2)
                    x += harmonics[h] * std::sin(double(h + 1) * phase);
            out[i] += float(0.2 * attack * release * x);
        }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (float& x : out)
        x += noise * uniform(random);
    return out;
}

} // namespace HearkenMatchTest
