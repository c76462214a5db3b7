#pragma once

#include <QRecursiveMutex>

#include <memory>

namespace Toneforge {

// Holds a copy of a shared mutex pointer and the lock on it, when there is a mutex. The copy keeps
// the mutex alive even if its owner drops or replaces its own pointer meanwhile.
class SharedMutexLocker
{
public:
    explicit SharedMutexLocker(std::shared_ptr<QRecursiveMutex> mutex)
        : m_mutex(std::move(mutex))
    {
        if (m_mutex)
            m_mutex->lock();
    }
    ~SharedMutexLocker()
    {
        if (m_mutex)
            m_mutex->unlock();
    }
    SharedMutexLocker(const SharedMutexLocker&) = delete;
    SharedMutexLocker& operator=(const SharedMutexLocker&) = delete;

private:
    std::shared_ptr<QRecursiveMutex> m_mutex;
};

} // namespace Toneforge
