#pragma once

#include <Toneforge/LayerDefinition.h>
#include <Toneforge/SharedMutexLocker.h>

namespace Timbrekit {

// Holds a layer definition's shared mutex for a scope. A definition that has not joined a sound
// definition has no mutex and is used unlocked. The copied pointer keeps the mutex alive even when
// the definition moves to another sound definition meanwhile. The mutex is recursive, so taking it
// inside a layer callback, where the sound holds it already, is harmless.
class DefinitionLock : public Toneforge::SharedMutexLocker
{
public:
    explicit DefinitionLock(const Toneforge::LayerDefinition& definition)
        : SharedMutexLocker(definition.mutex())
    { }
};

} // namespace Timbrekit
