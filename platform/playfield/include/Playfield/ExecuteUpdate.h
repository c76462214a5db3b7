#pragma once

#include <Playfield/playfield_export.h>

#include <QString>

namespace Playfield {

// Applies an update package that was put into the update folder: data only (scores, images, sounds),
// never a program or script, which it neither starts nor marks executable. The package is the folder
// "pending" with a manifest.json that lists every file with its size and SHA-256:
//   {"version": "2.1.1", "mandatory": false,
//    "files": [{"path": "scores/new.musicxml", "size": 1234, "sha256": "<64 hex digits>"}]}
// Nothing is installed unless every listed file is present, matches its size and checksum and has a
// path that stays inside the package and inside the target folder. Then each file is copied beside its
// place and renamed into it, and the package moves to "applied-<time>"; a failing package moves to
// "failed-<time>" with its reason as the error text. GUI thread, at start-up.
class PLAYFIELD_EXPORT ExecuteUpdate
{
public:
    enum UpdateResult : int {
        UpdateFailed = 0,
        // Nothing to run: the player goes on (also after a package was applied as data).
        UpdateCancelled = 1,
        UpdateStarted = 2,
    };

    struct UpdateIntent
    {
        bool mandatory = false;
        QString version;
    };

    // The target is the folder the files install into; empty means the asset folder.
    explicit ExecuteUpdate(const QString& packagesRoot, const QString& targetRoot = QString());

    bool hasUpdateFileWaiting() const;
    // Applies the waiting package. The arguments are the caller's wishes (how to ask, whether the
    // player may decline) for an updater that runs a program; a data package needs neither.
    // UpdateFailed, traced and with errorText() saying why, when no package waits or it cannot be
    // applied.
    [[nodiscard]] UpdateResult startUpdate(int mode, bool interactive);
    // Why the last startUpdate failed.
    const QString& errorText() const { return m_errorText; }

    // What the last update asked for; not mandatory when none was recorded.
    UpdateIntent loadOldUpdateIntentFromDisk() const;

    QString pendingPath() const;

private:
    // False, traced and with the reason as the error text, when the package fails a check (nothing is
    // installed then) or a file cannot be copied or renamed into place.
    [[nodiscard]] bool apply(const QString& package);
    bool fail(const QString& reason);
    void moveAside(const QString& package, const QString& prefix);
    void saveIntent(const UpdateIntent& intent) const;

    QString m_packagesRoot;
    QString m_targetRoot;
    QString m_errorText;
};

} // namespace Playfield
