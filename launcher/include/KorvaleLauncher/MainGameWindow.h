#pragma once

#include <KorvaleLauncher/korvalelauncher_export.h>

#include <Playfield/DialogHistory.h>

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QMenuBar;

namespace Audioweave {
class DSPNetwork;
}
namespace Basalt {
class BGThread;
}
namespace Playfield {
class GameControlWidget;
}
namespace Widgetry {
class ImageCache;
class PixmapCache;
}

namespace KorvaleLauncher {

// The program's only top-level window. It shows a busy bar while the start-up preparations run on a
// worker, then holds the game frame (the control widget) as its central widget, and builds that frame
// again from scratch, after deleting the user's local data, when the frame reports that its set-up was
// refused. Closing it ends the program. Own it by std::make_shared: start() needs a weak pointer to it.
class KORVALELAUNCHER_EXPORT MainGameWindow : public QMainWindow, public std::enable_shared_from_this<MainGameWindow>
{
    Q_OBJECT

public:
    // The frame's settings from the command line, given again to a rebuilt frame.
    struct ControlSettings
    {
        bool alwaysEditMap = false;
        float prefaceSpeedUp = 1.0f;
        bool saveAudioToDisk = false;
    };

    // Where the busy bar stands at a moment after construction; invisible once prepared or before 1 s.
    struct BusyBar
    {
        bool visible = false;
        int alpha = 0;
        QRect rect;
    };
    static BusyBar busyBar(double secondsSinceConstruction, int width, int height, bool prepared);

    explicit MainGameWindow(QWidget* parent = nullptr, bool withMenus = true);
    ~MainGameWindow() override;

    // Returns once the control widget exists, or earlier when the window was closed during the
    // preparations (which then still finish on their worker).
    void start(const QString& serverUrl, const QString& caCertificateDirectory, bool useSoundEffects,
        bool forcePrefaceDisplay, std::function<void()> preparations);

    Playfield::GameControlWidget* controlWidget() const;
    void setControlSettings(const ControlSettings& settings);
    void emulateDevice(const QString& name);
    int userDataRemoveCount() const { return m_userDataRemoveCount; }
    bool preparationsDone() const { return m_preparationsDone->load(); }
    QMenu* fileMenu() const { return m_fileMenu; }

    static void setUserDataRemoveMessageTimeout(float seconds);

    // Deletes what the folder holds except the logs; false (traced) for a folder that is not absolute,
    // is a root or the home folder, is not the user-data folder in use, or could not be emptied.
    [[nodiscard]] static bool removeUserData(const QString& directory);

public slots:
    void welcomeReady();
    void invalidToken();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void startInternal(const QString& serverUrl, const QString& caCertificateDirectory, bool useSoundEffects,
        bool forcePrefaceDisplay);
    void removeAndRecreateUserData(const QString& message);
    void resourcesReady();
    void startFocusWidgetTracking();
    void reportFocusWidget();

    Playfield::DialogHistory m_dialogHistory;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QObject* m_lastFocusObject = nullptr;
    std::shared_ptr<Basalt::BGThread> m_bgThread;
    std::shared_ptr<Audioweave::DSPNetwork> m_dsp;
    std::shared_ptr<Widgetry::ImageCache> m_imageCache;
    std::shared_ptr<Widgetry::PixmapCache> m_pixmapCache;
    // When the window was made, as Basalt::TimeStamp units (its header is beyond moc).
    std::int64_t m_created = 0;
    double secondsSinceCreated() const;
    QString m_serverUrl;
    QString m_caCertificateDirectory;
    bool m_useSoundEffects = true;
    bool m_forcePrefaceDisplay = false;
    // Shared with the preparations' worker, which may outlive the window.
    std::shared_ptr<std::atomic<bool>> m_preparationsDone;
    QTimer m_pollTimer;
    int m_userDataRemoveCount = 0;
    bool m_quitAdded = false;
    ControlSettings m_settings;
    bool m_settingsGiven = false;
};

} // namespace KorvaleLauncher
