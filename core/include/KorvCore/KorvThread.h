#pragma once

#include <KorvCore/korvcore_export.h>

#include <QThread>

namespace KorvCore {

// A thread whose work is threadMain(). Whatever exception escapes that work is traced with the
// thread's class and object name, and the thread then finishes as if the work had returned, instead
// of taking the whole program down.
class KORVCORE_EXPORT KorvThread : public QThread
{
public:
    KorvThread();
    ~KorvThread() override;

protected:
    void run() override;

    // The thread's work, run on the new thread by start().
    virtual void threadMain() = 0;
};

} // namespace KorvCore
