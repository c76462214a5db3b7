#pragma once

#include <KorvCore/korvcore_export.h>
#include <Patterns/NotCopyable.h>

#include <QString>

#include <memory>

namespace KorvCore {

// Watches one operation: create it when the operation starts, call complete() when it ends, destroy
// it afterwards. It traces when the time limit passes first, or when it is destroyed before either
// happened; an operation completed in time leaves no trace.
//
// The limit is checked by a timer on the constructing thread, which needs a running event loop.
// complete() may be called from any thread.
class KORVCORE_EXPORT TimeoutWarning : private Patterns::NotCopyable
{
public:
    TimeoutWarning(const QString& name, float seconds);
    TimeoutWarning(const char* name, float seconds);
    ~TimeoutWarning();

    void complete();

private:
    struct State;

    void start(float seconds);

    std::shared_ptr<State> m_state;
};

} // namespace KorvCore
