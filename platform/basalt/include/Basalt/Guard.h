#pragma once

#include <Basalt/Mutex.h>
#include <Basalt/basalt_export.h>
#include <Patterns/NotCopyable.h>

namespace Basalt {

// Holds a mutex for its lifetime. unlock() gives it up early.
class BASALT_EXPORT Guard : private Patterns::NotCopyable
{
public:
    explicit Guard(Mutex& mutex);
    ~Guard();

    void unlock();

private:
    Mutex* m_mutex;
};

// Takes a mutex only when it is free; owns() tells whether it did. The audio thread uses it.
class BASALT_EXPORT TryGuard : private Patterns::NotCopyable
{
public:
    explicit TryGuard(Mutex& mutex);
    ~TryGuard();

    bool owns() const { return m_mutex != nullptr; }

private:
    Mutex* m_mutex;
};

} // namespace Basalt
