#pragma once

#include <Tunetrail/TunetrailWidget.h>

#include <Basalt/TimeStamp.h>
#include <HearkenUI/LevelProblemWarnings.h>
#include <Playfield/GameStateCountdown.h>
#include <Playfield/GameStateReceiver.h>
#include <Playfield/RenderImages.h>
#include <Playfield/RenderStack.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/StaffSymbols.h>

#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace Playfield {
class GameStateChange;
class GameStateChangeFifo;
class PitchToPixel;
class RenderAvatarTrail;
class RenderCongratulations;
class RenderCountdown;
class RenderMelody;
class RenderNotation;
class RenderPitch;
class RenderPoints;
} // namespace Playfield
namespace Widgetry {
class IconButton;
}

namespace Tunetrail {

// The private part of the game screen; it receives the game-state changes the logic posts. Its
// members are open to the screen's tests.
class TUNETRAIL_EXPORT TunetrailWidget::D : public Playfield::GameStateReceiver
{
public:
    D(GameType gameType, TunetrailWidget* widget);
    ~D() override;

    // False, traced, without a song or notes to lay out, or for an unknown timing or matcher.
    [[nodiscard]] bool startGame(std::shared_ptr<Playfield::GameplayContext> context);
    void updateFrame();
    void captureFramesUpdate();
    void makeCaptureDirectory();
    void updateLayout();
    void placeButton(Widgetry::IconButton* button, const QRect& rect);
    void paintEvent();
    void startCongratulations();
    void startCongratulations2();
    void showEndButtons();
    void checkBackButton();
    void countDownReady();
    void levelReady();
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);
    void deliver(const std::shared_ptr<Playfield::GameStateChange>& change);

    void processClickDelay(const Playfield::GameStateClickDelay& change) override;
    void processCountdown(const Playfield::GameStateCountdown& change) override;
    void processHeartbeat(const Playfield::GameStateHeartbeat& change) override;
    void processLives(const Playfield::GameStateLives& change) override;
    void processMissedNote(const Playfield::GameStateMissedNote& change) override;
    void processPitch(const Playfield::GameStatePitch& change) override;
    void processPitchCounts(const Playfield::GameStatePitchCounts& change) override;
    void processPlayerNote(const Playfield::GameStatePlayerNote& change) override;
    void processPlayerNoteTremolo(const Playfield::GameStatePlayerNoteTremolo& change) override;
    void processPoints(const Playfield::GameStatePoints& change) override;
    void processSongTime(const Playfield::GameStateSongTime& change) override;
    void processStage(const Playfield::GameStateStage& change) override;
    void processUserMessage(const Playfield::GameStateUserMessage& change) override;

    // The frame interval for a screen refresh rate, in milliseconds.
    static int frameIntervalMs(double refreshRate);
    // The shortest note distance linear notation spaces for.
    static float linearShortestSixteenths(float smallest, bool ricochetsOrTrills);
    // The zoom that keeps the scrolling at most 300 px/s (1 for none).
    static float scrollZoom(float fastestSpeed);
    // The view shown for a landscape frame of w x h; sets area to the scene area.
    static QRectF viewFor(float w, float h, QRectF* area = nullptr);
    // Whether the end shows the click warning.
    static bool clickWarningDue(int played, int heard);

    TunetrailWidget* m_widget;
    std::shared_ptr<TunetrailWidget*> m_alive;
    GameType m_gameType;
    float m_melodyScale = 400.0f;
    float m_pitchScale = 400.0f;
    std::shared_ptr<Playfield::PitchToPixel> m_pitchToPixel;
    Basalt::TimeStamp m_lastFrameTime;
    Playfield::RenderStack m_renderStack;
    std::shared_ptr<Playfield::GameplayContext> m_context;
    std::shared_ptr<GameLogicModule> m_module;
    std::shared_ptr<Playfield::RenderNotation> m_notation;
    std::shared_ptr<Playfield::RenderMelody> m_melody;
    std::shared_ptr<Playfield::RenderAvatarTrail> m_avatarTrail;
    std::shared_ptr<Playfield::RenderCountdown> m_countdown;
    std::shared_ptr<Playfield::RenderCongratulations> m_congratulations;
    std::shared_ptr<Playfield::RenderPitch> m_pitch;
    std::shared_ptr<Playfield::RenderPoints> m_points;
    std::shared_ptr<Playfield::RenderImages> m_images;
    Playfield::RenderImages::ImageId m_indicatorId = Playfield::RenderImages::invalidId;
    Playfield::RenderImages::ImageId m_bottomIndicatorId = Playfield::RenderImages::invalidId;
    Playfield::RenderImages::ImageId m_gradientId = Playfield::RenderImages::invalidId;
    std::shared_ptr<Playfield::GameStateChangeFifo> m_fifo;
    std::vector<std::shared_ptr<Playfield::GameStateChange>> m_changes;
    bool m_songEnd = false;
    Scorebase::SongTime m_currentSongTime;
    Scorebase::SongTime m_lastSongTime;
    Playfield::GameStateCountdown m_countdownCopy;
    int m_stage = 0;
    QTimer m_frameTimer;
    bool m_congratulationsStarted = false;
    int m_pitchEventCount = 0;
    int m_paintCount = 0;
    bool m_capture = false;
    double m_captureFrameRate = 30.0;
    double m_captureTime = 0.0;
    int m_captureFrameNumber = 1;
    QString m_captureDirectory;
    std::vector<std::shared_ptr<Playfield::GameStateChange>> m_pendingChanges;
    double m_totalSeconds = 1.0;
    float m_scoreWidth = 1000.0f;
    float m_endScrollOffset = 0.0f;
    float m_positionFraction = 0.2f;
    HearkenUI::LevelProblemWarnings m_warnings;
    Widgetry::IconButton* m_backButton = nullptr;
    QPointer<Widgetry::IconButton> m_replayButton;
    QPointer<Widgetry::IconButton> m_nextButton;
    QPointer<Widgetry::IconButton> m_listButton;
    QPointer<QWidget> m_clickWarning;
    Basalt::TimeStamp m_lastPointerTime;
    QTimer m_hideTimer;
    std::vector<Scorebase::StaffSymbols> m_staffSymbols;
    // The render option the game started with.
    int m_renderOption = 0;
    // Of the last paint, for the tests.
    QRectF m_lastView;
    bool m_lastRotated = false;
};

} // namespace Tunetrail
