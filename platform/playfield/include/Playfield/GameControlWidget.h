#pragma once

#include <Playfield/DialogHistory.h>
#include <Playfield/UserContext.h>
#include <Playfield/playfield_export.h>

#include <Voicebook/InstrumentId.h>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;

namespace Audioweave {
class DSPNetwork;
}

namespace Userwell {
class Client;
}

namespace Playfield {

class ExerciseLibrary;
class GameOptions;
class GameplayContext;
class SoundEffectPlayer;

// The program's frame: the list of exercises (bundled and the player's own), the instrument choice,
// and the flow of dialogs and games on top of it. Everything runs on the GUI thread.
class PLAYFIELD_EXPORT GameControlWidget : public QWidget
{
    Q_OBJECT

public:
    // The exercise list's rows carry the exercise id under this role.
    static constexpr int ExerciseIdRole = Qt::UserRole + 1;

    GameControlWidget(QMenu* fileMenu, QMenu* editMenu, QWidget* parent, const QString& unused);
    ~GameControlWidget() override;

    // The control widget the widget lives in, itself included; null when there is none.
    static GameControlWidget* findGameControlParent(QWidget* widget);

    // The library is local whatever is given: a client given is kept as client(), a server address
    // is traced and not used.
    void initialize(Userwell::Client* client);
    void initialize(const QUrl& serverUrl);
    Userwell::Client* client() const { return m_client; }
    // Shows the exercise list (once initialised).
    void testForReady();

    const UserContext& userContext() const { return m_userContext; }
    QByteArray audioSourceId() const;
    void fillGameOptions(GameOptions& options) const;
    // Starts the default audio driver and calls back, queued, once audio runs; without audio the
    // player is told and nothing is called.
    void startDSP(std::function<void()> callback);
    SoundEffectPlayer* soundEffectPlayer() const { return m_sounds.get(); }

    // The instrument the player holds; one of ExerciseLibrary::offeredInstruments().
    void setInstrument(const Voicebook::InstrumentId& instrument);
    Voicebook::InstrumentId instrument() const { return m_userContext.instrument(); }

    // The exercise list: ids in the order shown.
    QList<QByteArray> exerciseIds() const;
    QListWidget* exerciseList() const { return m_list; }
    // Opens the exercise's pre-game dialog; false (traced) when it cannot be opened.
    [[nodiscard]] bool openExercise(const QByteArray& exerciseId);
    // Opens a game on a score file outside the library; false (traced) when the file cannot be read
    // as a score or no game can open it.
    [[nodiscard]] bool testScore(const QString& path);
    // The screen on top (a dialog or a game), null on the list.
    QWidget* currentScreen() const { return m_current; }
    const DialogHistory& history() const { return m_history; }

    void setCaCertificateDirectory(const QString& directory);
    void setUseSoundEffects(bool on);
    void setForcePrefaceDisplay(bool on);
    void setAlwaysEditMap(bool on);
    // Not finite or not above 0: 1, with a warning.
    void setPrefaceSpeedUp(float factor);
    float prefaceSpeedUp() const { return m_prefaceSpeedUp; }
    void setSaveAudioToDisk(bool on);
    void fabricateDummyInstrumentMaps(const QByteArray& gameType);
    void audioDeviceChanged();
    // Pauses the audio while the window is out of sight; the widget itself stays as it is.
    void setHidden(bool hidden);
    bool isPaused() const { return m_paused; }

    // The flow, called by dialogs and games.
    void showScreen(QWidget* screen);
    void dialogFinished(QWidget* from, QWidget* next);
    void dialogBack(QWidget* from, int steps);
    void gameFinished(QWidget* game, std::shared_ptr<GameplayContext> context, int action);
    void gameRecordReady(std::shared_ptr<GameplayContext> context);
    void showList();

signals:
    void invalidToken();
    void screenChanged(QWidget* screen);
    // A finished game handed in its record (after it was stored).
    void gameRecorded(std::shared_ptr<Playfield::GameplayContext> context);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildList();
    void refreshList();
    std::shared_ptr<GameplayContext> makeContext(int libraryIndex) const;
    [[nodiscard]] bool openContext(std::shared_ptr<GameplayContext> context);
    void placeScreen();
    void retire(QWidget* screen);
    QByteArray nextExerciseId(const QByteArray& id) const;

    Userwell::Client* m_client = nullptr;
    std::unique_ptr<Userwell::Client> m_library;
    std::unique_ptr<ExerciseLibrary> m_exercises;
    std::unique_ptr<SoundEffectPlayer> m_sounds;
    // The audio graph lives at least as long as the frame that starts its driver.
    std::shared_ptr<Audioweave::DSPNetwork> m_dsp;
    UserContext m_userContext;
    DialogHistory m_history;
    QPointer<QWidget> m_current;
    QByteArray m_currentExercise;
    QWidget* m_listPage = nullptr;
    QListWidget* m_list = nullptr;
    QComboBox* m_instrumentBox = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_topBar = nullptr;
    bool m_saveAudio = false;
    bool m_paused = false;
    bool m_ready = false;
    float m_prefaceSpeedUp = 1.0f;
    QString m_caDirectory;
};

} // namespace Playfield
