#pragma once

#include <Playfield/GameStateCountdown.h>
#include <Playfield/RenderObject.h>
#include <Playfield/playfield_export.h>

#include <Scorebase/SongTime.h>

#include <QPointer>
#include <QWidget>

namespace Playfield {

class GameStateHeartbeat;

// The count-in: the beats still to come, large in the middle of the view, each one pulsing as it
// arrives. Once the count-in has ended it calls the slot "countDownReady" of the widget it draws into,
// queued and once.
class PLAYFIELD_EXPORT RenderCountdown : public RenderObject
{
public:
    explicit RenderCountdown(Scorebase::SongTime firstBarWithNotes = Scorebase::SongTime());

    void processCountdown(const GameStateCountdown& countdown);
    void processHeartbeat(const GameStateHeartbeat& heartbeat);

    // The beats still to come (0 once the count-in ended).
    int beatsLeft() const;
    bool isFinished() const { return m_finished; }
    Scorebase::SongTime firstBarWithNotes() const { return m_firstBar; }

    void update(float seconds) override;
    void render(Context& context) override;
    const char* typeName() const override { return "RenderCountdown"; }

private:
    void finishIfDue();

    Scorebase::SongTime m_firstBar;
    GameStateCountdown m_countdown;
    bool m_received = false;
    bool m_finished = false;
    bool m_notified = false;
    // Seconds since the last beat arrived, for the pulse and for a hand-over that never comes.
    double m_sinceBeat = 0.0;
    QPointer<QWidget> m_widget;
};

} // namespace Playfield
