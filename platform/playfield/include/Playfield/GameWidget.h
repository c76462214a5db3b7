#pragma once

#include <Playfield/playfield_export.h>

#include <QWidget>

#include <memory>

namespace Playfield {

class GameplayContext;

// The screen of one running game. It hands the game back to the control widget that hosts it.
// Finish actions: 0 to the exercise list, 2 replay, 3 the next exercise, 4 back to the pre-game dialog.
class PLAYFIELD_EXPORT GameWidget : public QWidget
{
    Q_OBJECT

public:
    enum FinishAction { FinishToList = 0, FinishReplay = 2, FinishNext = 3, FinishInterrupted = 4 };

    explicit GameWidget(QWidget* parent = nullptr);
    ~GameWidget() override;

    // Takes the game out of the audio graph; the framework calls it before the widget goes.
    virtual void stopGame();

    void gameFinished(std::shared_ptr<GameplayContext> context, int action);
    void gameRecordReady(std::shared_ptr<GameplayContext> context);
    void screenCaptureFinished(const QString& directory, const QString& pattern);
};

} // namespace Playfield
