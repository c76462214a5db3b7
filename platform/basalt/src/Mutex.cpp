/*
 * Puts a plain and a recursive mutex behind one interface, chosen by a flag at construction, with
 * scoped holders on top. Guard blocks until it owns the mutex and can release it early; TryGuard
 * may own nothing.
 */
#include <Basalt/Guard.h>
#include <Basalt/Mutex.h>

namespace Basalt {

Mutex s_onceMutex(true);
Mutex s_singletonMutex(true);

Mutex::Mutex(bool recursive)
    : m_recursive(recursive)
{ }

void Mutex::lock()
{
    if (m_recursive)
        m_nested.lock();
    else
        m_plain.lock();
}

bool Mutex::tryLock()
{
    return m_recursive ? m_nested.try_lock() : m_plain.try_lock();
}

void Mutex::unlock()
{
    if (m_recursive)
        m_nested.unlock();
    else
        m_plain.unlock();
}

Guard::Guard(Mutex& mutex)
    : m_mutex(&mutex)
{
    m_mutex->lock();
}

Guard::~Guard()
{
    unlock();
}

void Guard::unlock()
{
    if (m_mutex) {
        m_mutex->unlock();
        // Cleared so that the destructor after an early unlock() does not unlock twice.
        m_mutex = nullptr;
    }
}

TryGuard::TryGuard(Mutex& mutex)
    : m_mutex(mutex.tryLock() ? &mutex : nullptr)
{ }

TryGuard::~TryGuard()
{
    if (m_mutex)
        m_mutex->unlock();
}

} // namespace Basalt
