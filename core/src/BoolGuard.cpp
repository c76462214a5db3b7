/*
 * Captures the flag's old value in the initialiser list, before the body overwrites it.
 */
#include <KorvCore/BoolGuard.h>

namespace KorvCore {

BoolGuard::BoolGuard(bool& flag)
    : m_flag(&flag)
    , m_previous(flag)
{
    flag = true;
}

BoolGuard::~BoolGuard()
{
    *m_flag = m_previous;
}

} // namespace KorvCore
