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
    D(GameType type, TunetrailWidget* owner);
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

    TunetrailWidget* widget;
    std::shared_ptr<TunetrailWidget*> alive;
    GameType gameType;
    float melodyScale = 400.0f;
    float pitchScale = 400.0f;
    std::shared_ptr<Playfield::PitchToPixel> pitchToPixel;
    Basalt::TimeStamp lastFrameTime;
    Playfield::RenderStack renderStack;
    std::shared_ptr<Playfield::GameplayContext> gameplayContext;
    std::shared_ptr<GameLogicModule> module;
    std::shared_ptr<Playfield::RenderNotation> notation;
    std::shared_ptr<Playfield::RenderMelody> melody;
    std::shared_ptr<Playfield::RenderAvatarTrail> avatarTrail;
    std::shared_ptr<Playfield::RenderCountdown> countdown;
    std::shared_ptr<Playfield::RenderCongratulations> congratulations;
    std::shared_ptr<Playfield::RenderPitch> pitch;
    std::shared_ptr<Playfield::RenderPoints> points;
    std::shared_ptr<Playfield::RenderImages> images;
    Playfield::RenderImages::ImageId indicatorId = Playfield::RenderImages::invalidId;
    Playfield::RenderImages::ImageId bottomIndicatorId = Playfield::RenderImages::invalidId;
    Playfield::RenderImages::ImageId gradientId = Playfield::RenderImages::invalidId;
    std::shared_ptr<Playfield::GameStateChangeFifo> fifo;
    std::vector<std::shared_ptr<Playfield::GameStateChange>> changes;
    bool songEnd = false;
    Scorebase::SongTime currentSongTime;
    Scorebase::SongTime lastSongTime;
    Playfield::GameStateCountdown countdownCopy;
    int stage = 0;
    QTimer frameTimer;
    bool congratulationsStarted = false;
    int pitchEventCount = 0;
    int paintCount = 0;
    bool capture = false;
    double captureFrameRate = 30.0;
    double captureTime = 0.0;
    int captureFrameNumber = 1;
    QString captureDirectory;
    std::vector<std::shared_ptr<Playfield::GameStateChange>> pendingChanges;
    double totalSeconds = 1.0;
    float scoreWidth = 1000.0f;
    float endScrollOffset = 0.0f;
    float positionFraction = 0.2f;
    HearkenUI::LevelProblemWarnings warnings;
    Widgetry::IconButton* backButton = nullptr;
    QPointer<Widgetry::IconButton> replayButton;
    QPointer<Widgetry::IconButton> nextButton;
    QPointer<Widgetry::IconButton> listButton;
    QPointer<QWidget> clickWarning;
    Basalt::TimeStamp lastPointerTime;
    QTimer hideTimer;
    std::vector<Scorebase::StaffSymbols> staffSymbols;
    // The render option the game started with.
    int renderOption = 0;
    // Of the last paint, for the tests.
    QRectF lastView;
    bool lastRotated = false;
};

} // namespace Tunetrail
