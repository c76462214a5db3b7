#pragma once

#include <Basalt/Guard.h>
#include <Basalt/Mutex.h>

#include <memory>

namespace Basalt {

// The process-wide object that lives while someone holds it: hands out the one in slot, or makes a
// new one with create() when nobody holds one. Every call takes the singleton mutex, so the weak
// pointer is never read unlocked.
template <typename T, typename Create>
std::shared_ptr<T> weakSingleton(std::weak_ptr<T>& slot, Create create)
{
    Guard guard(s_singletonMutex);
    if (std::shared_ptr<T> existing = slot.lock())
        return existing;
    std::shared_ptr<T> created = create();
    slot = created;
    return created;
}

} // namespace Basalt
