#pragma once

#include <Basalt/basalt_export.h>
#include <Patterns/NotCopyable.h>

#include <mutex>
#include <variant>

namespace Basalt {

// A mutex that is recursive or not, chosen at construction. tryLock lets the audio thread take it
// only when it is free.
class BASALT_EXPORT Mutex : private Patterns::NotCopyable
{
public:
    explicit Mutex(bool recursive);

    void lock();
    bool tryLock();
    void unlock();

    bool isRecursive() const { return m_recursive; }

private:
    const bool m_recursive;
    std::mutex m_plain;
    std::recursive_mutex m_nested;
};

// Process-wide mutexes: the once-mutex serialises one-time initialisations that race, the
// singleton mutex the creation of singletons. Both are recursive, since a one-time initialisation
// may create a singleton.
BASALT_EXPORT extern Mutex s_onceMutex;
BASALT_EXPORT extern Mutex s_singletonMutex;

} // namespace Basalt
