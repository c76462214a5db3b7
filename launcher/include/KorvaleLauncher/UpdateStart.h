#pragma once

#include <KorvaleLauncher/korvalelauncher_export.h>

#include <QString>

#include <memory>

namespace KorvaleLauncher {

// What start-up needs of an updater; the framework's is the one the program uses, tests bring theirs.
class KORVALELAUNCHER_EXPORT Updater
{
public:
    // The outcomes of startUpdate.
    enum Result { Failed = 0, Cancelled = 1, Started = 2 };

    virtual ~Updater();
    virtual bool hasUpdateFileWaiting() const = 0;
    // Failed, traced and with errorText() saying why, when the update cannot be applied or started.
    [[nodiscard]] virtual int startUpdate(int mode, bool interactive) = 0;
    virtual QString errorText() const = 0;
    // Whether the update last asked for may not be skipped.
    virtual bool mandatoryIntent() const = 0;

    // The framework's updater on its package folder.
    static std::unique_ptr<Updater> makeDefault();
};

class KORVALELAUNCHER_EXPORT UpdateStart
{
public:
    static constexpr int goOn = -1;
    // Starts a waiting update: the exit code to end the start with, or goOn. A failure is shown in a
    // warning box before the start ends.
    [[nodiscard]] static int run(Updater& updater);
};

} // namespace KorvaleLauncher
