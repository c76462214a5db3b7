#pragma once

#include <Toneforge/LayerDefinition.h>

#include <QRecursiveMutex>

#include <memory>

namespace Timbrekit {

// Holds a layer definition's shared mutex for a scope. A definition that has not joined a sound
// definition has no mutex and is used unlocked. The copied pointer keeps the mutex alive even when
// the definition moves to another sound definition meanwhile. The mutex is recursive, so taking it
// inside a layer callback, where the sound holds it already, is harmless.
class DefinitionLock
{
public:
    explicit DefinitionLock(const Toneforge::LayerDefinition& definition)
        : m_mutex(definition.mutex())
    {
        if (m_mutex)
            m_mutex->lock();
    }
    ~DefinitionLock()
    {
        if (m_mutex)
            m_mutex->unlock();
    }
    DefinitionLock(const DefinitionLock&) = delete;
    DefinitionLock& operator=(const DefinitionLock&) = delete;

private:
    std::shared_ptr<QRecursiveMutex> m_mutex;
};

} // namespace Timbrekit
