#include "GameStart.h"

#include <Basalt/Trace.h>
#include <Playfield/GameplayContext.h>

#include <QWidget>

#if __has_include(<Tunetrail/TunetrailWidget.h>)
#include <Tunetrail/TunetrailWidget.h>
#define TUNETRAIL_HAS_GAME_WIDGET 1
#endif

namespace Tunetrail {

QWidget* startMelodyGame(const std::shared_ptr<Playfield::GameplayContext>& context, QWidget* parent)
{
#ifdef TUNETRAIL_HAS_GAME_WIDGET
    auto* game = new TunetrailWidget(TunetrailWidget::GameTypeMelody, parent);
    if (game->startGame(context))
        return game;
    game->hide();
    game->deleteLater();
    return nullptr;
#else
    Basalt::Trace::error("startMelodyGame # This build has no game screen");
    (void)context;
    (void)parent;
    return nullptr;
#endif
}

} // namespace Tunetrail
