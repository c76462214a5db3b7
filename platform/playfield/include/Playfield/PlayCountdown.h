#pragma once

#include <Playfield/playfield_export.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Playfield {

class GameStateChangeFifo;

// The count-in before a game: one click per beat, beats -n ... -1, then the hand-over to play. Each
// beat and the hand-over post a GameStateCountdown. A beat lasts 60 / quarters per minute x beat
// unit / denominator seconds (the beat unit is 4.0: a quarter per beat of 4/4).
//
// m_length is the seconds of count-in left, read directly by the game to know whether to keep calling
// update. It stays above 0 until isTimeToPlay() has answered true once, so a count-in of 0 beats still
// hands over (at the first update) and the game sees the hand-over exactly once.
//
// Made and prepared on the GUI thread; update, isTimeToPlay and the callbacks then run on the audio
// thread only, and allocate nothing (the changes come from the FIFO's pool).
class PLAYFIELD_EXPORT PlayCountdown
{
public:
    // Sounds the count-in's clicks; the beat is negative (-n for the first).
    class PLAYFIELD_EXPORT ClickPlayer
    {
    public:
        virtual ~ClickPlayer();
        virtual void playClick(int beat) = 0;
    };

    // sustained is kept for the caller: the count-in itself plays the same either way.
    PlayCountdown(std::shared_ptr<GameStateChangeFifo> fifo, std::weak_ptr<ClickPlayer> clickPlayer, bool sustained);

    // A count-in of beats beats (0 for none). A tempo or denominator that is not above 0 is traced
    // and taken as 100 quarters per minute and 4.
    void prepare(
        float sampleRate, int numerator, int denominator, int beats, double quartersPerMinute, double beatUnit);
    // Runs once, on the audio thread, at the hand-over.
    void setOnFinishedCallback(std::function<void()> callback);

    // Audio thread: the count-in advances by a block.
    void update(int frames);
    // Audio thread: the count-in is over. The first true answer ends m_length.
    bool isTimeToPlay();

    int beats() const { return m_beats; }
    int numerator() const { return m_numerator; }
    double beatSeconds() const { return m_beatSeconds; }
    bool sustained() const { return m_sustained; }
    // The beats clicked so far.
    int clickedBeats() const { return m_nextBeat; }

    double m_length = 0.0;

private:
    void post(double time, int beat);
    int64_t beatStartFrame(int beat) const;

    std::shared_ptr<GameStateChangeFifo> m_fifo;
    std::weak_ptr<ClickPlayer> m_clickPlayer;
    std::function<void()> m_onFinished;
    bool m_sustained;
    double m_sampleRate = 44100.0;
    int m_numerator = 4;
    int m_beats = 0;
    double m_beatSeconds = 0.6;
    int64_t m_elapsedFrames = 0;
    int m_nextBeat = 0;
    bool m_finished = false;
    bool m_handedOver = false;
};

} // namespace Playfield
