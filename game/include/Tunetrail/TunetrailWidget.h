#pragma once

#include <Playfield/Dialog.h>
#include <Playfield/GameWidget.h>
#include <Tunetrail/tunetrail_export.h>

#include <QString>

#include <memory>

namespace Playfield {
class GameplayContext;
}

namespace Tunetrail {

class GameLogicModule;
class TunetrailLogic;

// The screen of one running melody game: the score (notation or the cave path) scrolls past the
// playing position with the pitch and the points, the end offers congratulations and buttons to
// replay or go on, and the game can be recorded as numbered frames.
class TUNETRAIL_EXPORT TunetrailWidget : public Playfield::GameWidget, public Playfield::Dialog
{
    Q_OBJECT

public:
    enum GameType { GameTypeMelody = 0 };
    enum RenderOption { RenderNotation = 0, RenderCave = 1 };

    TunetrailWidget(GameType gameType, QWidget* parent);
    ~TunetrailWidget() override;

    // False, traced, when the game cannot start (nothing to lay out, an unknown timing or matcher);
    // the graph is then left alone.
    [[nodiscard]] bool startGame(std::shared_ptr<Playfield::GameplayContext> context);
    void stopGame() override;

    std::shared_ptr<TunetrailLogic> gameLogic() const;
    std::shared_ptr<GameLogicModule> gameLogicModule() const;
    int pitchEventCount() const;

    void setCaptureFrameSequence(bool capture);
    void interruptAndBack();

    static QString renderOptionToString(RenderOption option);
    static RenderOption stringToRenderOption(const QString& text);

    Playfield::DialogTypeId dialogType() const override;
    Recreate dialogRecreate() const override;

    class D;
    // For the tests: the private part.
    D* internal() const { return d; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void countDownReady();
    void levelReady();

private:
    D* d;
};

} // namespace Tunetrail
