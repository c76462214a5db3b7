#pragma once

#include <Playfield/RenderObject.h>
#include <Playfield/playfield_export.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace Playfield {

class GameplayContext;
class SoundEffectPlayer;

// The end of a game: the points, a word on the playing and a burst of confetti, with applause when
// the player earned it. After the time-out (seconds of frame updates since gameFinished) it emits
// timeout and calls the slot "levelReady" of its widget, queued and once.
class PLAYFIELD_EXPORT RenderCongratulations : public QObject, public RenderObject
{
    Q_OBJECT

public:
    RenderCongratulations(std::shared_ptr<GameplayContext> context, QWidget* widget, double timeoutSeconds);
    ~RenderCongratulations() override;

    // Reads the game's result from the context's container and prepares the animation.
    void loadData();
    void setSoundEffectPlayer(SoundEffectPlayer* player);
    void gameFinished();

    bool isRunning() const { return m_running; }
    bool applauded() const { return m_applauded; }
    QString headline() const { return m_headline; }
    int points() const { return m_points; }

    void update(float seconds) override;
    void render(Context& context) override;
    const char* typeName() const override { return "RenderCongratulations"; }

signals:
    void timeout();

private:
    void readResult();

    struct Piece
    {
        QPointF start;
        QPointF velocity;
        float spin = 0.0f;
        QColor colour;
    };

    std::shared_ptr<GameplayContext> m_context;
    QPointer<QWidget> m_widget;
    SoundEffectPlayer* m_player = nullptr;
    double m_timeout = 2.0;
    double m_elapsed = 0.0;
    bool m_running = false;
    bool m_timedOut = false;
    bool m_applauded = false;
    int m_points = 0;
    int m_played = 0;
    int m_required = 0;
    QString m_headline;
    std::vector<Piece> m_pieces;
};

} // namespace Playfield
