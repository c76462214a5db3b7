/*
 * Decides at startup whether a waiting update takes over or the game goes on. The outcome of
 * starting the update becomes either goOn or an exit code: 0 when the update has started, 1 when a
 * mandatory one was cancelled or the start failed. The decision sees only the Updater interface,
 * behind which the default implementation passes the calls to Playfield's ExecuteUpdate.
 */
#include <KorvaleLauncher/UpdateStart.h>

#include <Basalt/Trace.h>
#include <Playfield/ExecuteUpdate.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>

#include <QCoreApplication>
#include <QMessageBox>

namespace KorvaleLauncher {

namespace {

class FrameworkUpdater : public Updater
{
public:
    FrameworkUpdater()
        : m_update(Playfield::GameDataPaths::updatePackagesRoot())
    { }
    bool hasUpdateFileWaiting() const override { return m_update.hasUpdateFileWaiting(); }
    int startUpdate(int mode, bool interactive) override { return m_update.startUpdate(mode, interactive); }
    QString errorText() const override { return m_update.errorText(); }
    // Loads the stored intent anew on each call, so the answer is the one on disk at the time of
    // asking.
    bool mandatoryIntent() const override { return m_update.loadOldUpdateIntentFromDisk().mandatory; }

private:
    Playfield::ExecuteUpdate m_update;
};

} // namespace

Updater::~Updater() = default;

std::unique_ptr<Updater> Updater::makeDefault()
{
    return std::make_unique<FrameworkUpdater>();
}

int UpdateStart::run(Updater& updater)
{
    if (!updater.hasUpdateFileWaiting())
        return goOn;
    const int result = updater.startUpdate(3, true);
    if (result == Updater::Started) {
        Basalt::Trace::info("Update started, quitting the application");
        return 0;
    }
    if (result == Updater::Cancelled) {
        if (updater.mandatoryIntent()) {
            Basalt::Trace::info("Mandatory update canceled, shutting down");
            return 1;
        }
        Basalt::Trace::info("Non-mandatory update skipped, continuing to game");
        return goOn;
    }
    // Every result other than Started and Cancelled ends here. The box blocks until it is closed,
    // and then the launcher ends instead of going on to the game.
    const QString error = updater.errorText();
    Basalt::Trace::error("Could not start update: %s", error.toUtf8().constData());
    QMessageBox::warning(nullptr, QCoreApplication::translate("Playfield::GameControlWidget", "Update failed"), error,
        QMessageBox::Ok, QMessageBox::NoButton);
    return 1;
}

} // namespace KorvaleLauncher
