#pragma once

#include <KorvCore/korvcore_export.h>
#include <Patterns/NotCopyable.h>

namespace KorvCore {

// Sets a flag for the lifetime of a scope and then restores what it was, so nested guards on one flag
// leave it set until the outermost one ends. Not synchronised: the flag belongs to one thread.
class KORVCORE_EXPORT BoolGuard : private Patterns::NotCopyable
{
public:
    explicit BoolGuard(bool& flag);
    ~BoolGuard();

private:
    bool* m_flag;
    bool m_previous;
};

} // namespace KorvCore
