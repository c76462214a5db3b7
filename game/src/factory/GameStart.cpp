/*
 * Makes a melody game widget and starts it; a refused one is hidden at once, because deleteLater
 * deletes only from the event loop.
 */
#include "GameStart.h"

#include <Playfield/GameplayContext.h>
#include <Tunetrail/TunetrailWidget.h>

namespace Tunetrail {

QWidget* startMelodyGame(const std::shared_ptr<Playfield::GameplayContext>& context, QWidget* parent)
{
    auto* game = new TunetrailWidget(TunetrailWidget::GameTypeMelody, parent);
    if (game->startGame(context))
        return game;
    game->hide();
    game->deleteLater();
    return nullptr;
}

} // namespace Tunetrail
