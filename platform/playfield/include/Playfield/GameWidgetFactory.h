#pragma once

#include <Playfield/playfield_export.h>

#include <Userwell/GameTypeId.h>

#include <QHash>

#include <memory>
#include <mutex>

class QWidget;

namespace Playfield {

class GameControlWidget;
class GameplayContext;

// The registry of the games the frame can start: one factory per game type, added once at start-up
// and held for the life of the process. Thread-safe.
class PLAYFIELD_EXPORT GameWidgetFactory
{
public:
    // What a game gives the frame. All on the GUI thread.
    class PLAYFIELD_EXPORT Factory
    {
    public:
        virtual ~Factory();
        // The points a perfect performance of the context's exercise earns (the context is left as it was).
        virtual float estimateMaxPoints(std::shared_ptr<GameplayContext> context) = 0;
        // A new dialog without parent, owned by the caller; null when the exercise cannot be opened.
        [[nodiscard]] virtual QWidget* createPreGameWidget(std::shared_ptr<GameplayContext> context) = 0;
        // A new, running game widget whose parent is the control widget; null when it cannot start.
        [[nodiscard]] virtual QWidget* createGameWidget(
            std::shared_ptr<GameplayContext> context, GameControlWidget* parent) = 0;
    };

    static std::shared_ptr<GameWidgetFactory> instance();

    // A second factory for the same type is traced and dropped; the first stays.
    void addFactory(const Userwell::GameTypeId& type, std::shared_ptr<Factory> factory);
    // Empty for a type without a factory.
    std::shared_ptr<Factory> factory(const Userwell::GameTypeId& type) const;
    int factoryCount() const;

private:
    mutable std::mutex m_mutex;
    QHash<Userwell::GameTypeId, std::shared_ptr<Factory>> m_factories;
};

} // namespace Playfield
