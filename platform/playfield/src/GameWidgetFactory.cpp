#include <Playfield/GameWidgetFactory.h>

#include <Basalt/Trace.h>

using Basalt::Trace;

namespace Playfield {

GameWidgetFactory::Factory::~Factory() = default;

std::shared_ptr<GameWidgetFactory> GameWidgetFactory::instance()
{
    // Held for the life of the process: games register once and are never taken out.
    static const std::shared_ptr<GameWidgetFactory> registry(new GameWidgetFactory);
    return registry;
}

void GameWidgetFactory::addFactory(const Userwell::GameTypeId& type, std::shared_ptr<Factory> factory)
{
    std::lock_guard lock(m_mutex);
    // The first factory stays: the frame may already hold widgets and estimates made by it.
    if (m_factories.contains(type)) {
        Trace::warning("GameWidgetFactory::addFactory # %s has a factory already; keeping it", type.constData());
        return;
    }
    m_factories.insert(type, std::move(factory));
}

std::shared_ptr<GameWidgetFactory::Factory> GameWidgetFactory::factory(const Userwell::GameTypeId& type) const
{
    std::lock_guard lock(m_mutex);
    return m_factories.value(type);
}

int GameWidgetFactory::factoryCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_factories.size());
}

} // namespace Playfield
