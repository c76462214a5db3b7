#pragma once

#include <Playfield/ButtonRole.h>
#include <Playfield/playfield_export.h>

#include <QString>

namespace Playfield {

// Where the program finds what it ships (assets: scores, buttons, images, backgrounds, sounds, fonts)
// and where it keeps what it writes. The user-data folder is the one a rebuild of the set-up deletes;
// the application data folder beside it keeps the results and the update packages, which a rebuild
// must not lose. Roots may be set at start-up (and by tests); every call is thread-safe.
class PLAYFIELD_EXPORT GameDataPaths
{
public:
    GameDataPaths() = delete;

    // An assets folder beside the program (../assets, assets, ../share/strimbly/assets) or, for a
    // program run from its build folder, the source tree's; empty when there is none.
    static QString locateAssetRoot();
    // The program runs from inside the source tree (a developer's build folder).
    static bool looksLikeDevelopmentEnvironment();

    static void setAssetRoot(const QString& root);
    // The set root, else locateAssetRoot().
    static QString assetRoot();

    // Application data: results.sqlite and the update packages live here. Never empty.
    static void setApplicationDataRoot(const QString& root);
    static QString applicationDataRoot();
    // User data, deleted when the set-up is made again. Never empty.
    static void setUserDataRoot(const QString& root);
    static QString userDataRoot();
    // An empty root means the default, the notifications folder of the user data.
    static void setNotificationsRoot(const QString& root);
    static QString notificationsRoot();
    static QString updatePackagesRoot();
    static QString resultsDatabasePath();

    // The scores shipped with the program, and the player's own folder (Strimbly in the Music folder).
    static QString scoresRoot();
    static void setUserScoresRoot(const QString& root);
    static QString userScoresRoot();

    static QString buttonPath(const QString& name);
    static QString buttonPath(ButtonRole role);
    static QString imagePath(const QString& name);
    static QString backgroundPath(const QString& name);
    static QString fontPath(const QString& name);
    static QString soundPath(const QString& name);
    // A short mono click, and two-channel applause (left in channel 0, right in channel 1).
    static QString audioClickPath();
    static QString audioApplausePath();
};

} // namespace Playfield
