#pragma once

#include <QByteArray>

#include <memory>

class QWidget;

namespace Playfield {
class GameplayContext;
}

namespace Tunetrail {

// A melody game widget with the given parent, started on the context; null when it could not start,
// and the widget is then already on its way out (deleteLater), so no dead game stays behind.
[[nodiscard]] QWidget* startMelodyGame(const std::shared_ptr<Playfield::GameplayContext>& context, QWidget* parent);

} // namespace Tunetrail
