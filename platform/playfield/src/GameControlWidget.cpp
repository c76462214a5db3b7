#include <Playfield/Dialog.h>
#include <Playfield/ExerciseLibrary.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameOptions.h>
#include <Playfield/GameRecorder.h>
#include <Playfield/GameWidget.h>
#include <Playfield/GameWidgetFactory.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/NotificationEngine.h>
#include <Playfield/SoundEffectPlayer.h>
#include <Playfield/UIColors.h>

#include <Audioweave/DSPNetwork.h>
#include <Basalt/Trace.h>
#include <Scorebase/MusicXMLParser.h>
#include <Userwell/Client.h>
#include <Userwell/Document.h>
#include <Userwell/MelodyExerciseNode.h>
#include <Voicebook/Instruments.h>
#include <Widgetry/KorvMessageBox.h>
#include <Widgetry/PixelDimensions.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace Playfield {

namespace {

const char* instrumentLabel(const Voicebook::InstrumentId& id)
{
    using Voicebook::Instruments;
    if (id == Instruments::violinId())
        return QT_TRANSLATE_NOOP("GameControlWidget", "Violin");
    if (id == Instruments::violaId())
        return QT_TRANSLATE_NOOP("GameControlWidget", "Viola");
    if (id == Instruments::celloId())
        return QT_TRANSLATE_NOOP("GameControlWidget", "Cello");
    if (id == Instruments::fluteId())
        return QT_TRANSLATE_NOOP("GameControlWidget", "Flute");
    if (id == Instruments::pianoId())
        return QT_TRANSLATE_NOOP("GameControlWidget", "Piano");
    if (id == Instruments::acousticGuitarId())
        return QT_TRANSLATE_NOOP("GameControlWidget", "Acoustic guitar");
    return QT_TRANSLATE_NOOP("GameControlWidget", "Classical guitar");
}

// The maximum points of each exercise, as the last estimate gave it, for the results.
QHash<QByteArray, int>& maximumPoints()
{
    static QHash<QByteArray, int> s_maximum;
    return s_maximum;
}

} // namespace

GameControlWidget::GameControlWidget(QMenu*, QMenu*, QWidget* parent, const QString&)
    : QWidget(parent)
    , m_sounds(std::make_unique<SoundEffectPlayer>())
    , m_dsp(Audioweave::DSPNetwork::instance())
{
    setObjectName(QStringLiteral("gameControlWidget"));
    m_userContext.setInstrument(Voicebook::Instruments::violinId());
    m_sounds->setNetwork(m_dsp);
    buildList();
}

GameControlWidget::~GameControlWidget()
{
    if (auto* game = qobject_cast<GameWidget*>(m_current.data()))
        game->stopGame();
}

GameControlWidget* GameControlWidget::findGameControlParent(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* control = qobject_cast<GameControlWidget*>(w))
            return control;
    }
    return nullptr;
}

void GameControlWidget::buildList()
{
    const int body = static_cast<int>(Widgetry::PixelDimensions::bodyTextFontSizePx());
    m_listPage = new QWidget(this);
    m_listPage->setObjectName(QStringLiteral("exerciseListPage"));
    m_listPage->setStyleSheet(QStringLiteral(
        "#exerciseListPage { background: #eeeeee; }"
        "QLabel#listTitle { color: #1d2333; font-size: %1px; font-weight: bold; }"
        "QLabel { color: #1d2333; font-size: %2px; }"
        "QComboBox { font-size: %2px; min-width: 12em; }"
        "QListWidget { font-size: %2px; border: none; background: white; border-radius: 10px; padding: 6px; }"
        "QListWidget::item { padding: 10px; border-bottom: 1px solid #eceef2; color: #1d2333; }"
        "QListWidget::item:selected { background: #0081dc; color: white; border-radius: 6px; }")
                                  .arg(2 * body)
                                  .arg(body));
    auto* layout = new QVBoxLayout(m_listPage);
    layout->setContentsMargins(3 * body, 2 * body, 3 * body, 2 * body);
    layout->setSpacing(body);
    auto* header = new QHBoxLayout;
    m_title = new QLabel(tr("Exercises"), m_listPage);
    m_title->setObjectName(QStringLiteral("listTitle"));
    header->addWidget(m_title, 1);
    header->addWidget(new QLabel(tr("Instrument"), m_listPage));
    m_instrumentBox = new QComboBox(m_listPage);
    m_instrumentBox->setObjectName(QStringLiteral("instrumentChoice"));
    for (const Voicebook::InstrumentId& id : ExerciseLibrary::offeredInstruments())
        m_instrumentBox->addItem(tr(instrumentLabel(id)), QByteArray(id.c_str()));
    header->addWidget(m_instrumentBox);
    layout->addLayout(header);
    m_list = new QListWidget(m_listPage);
    m_list->setObjectName(QStringLiteral("exerciseList"));
    layout->addWidget(m_list, 1);

    connect(m_instrumentBox, &QComboBox::activated, this,
        [this](int index) { setInstrument(Voicebook::InstrumentId(m_instrumentBox->itemData(index).toByteArray())); });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QByteArray id = item->data(ExerciseIdRole).toByteArray();
        // On failure the list stays as it is; openExercise traced why.
        if (!id.isEmpty())
            (void)openExercise(id);
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QByteArray id = item->data(ExerciseIdRole).toByteArray();
        // On failure the list stays as it is; openExercise traced why.
        if (!id.isEmpty())
            (void)openExercise(id);
    });

    m_topBar = new QLabel(this);
    m_topBar->setObjectName(QStringLiteral("topBar"));
    m_topBar->setAlignment(Qt::AlignCenter);
    m_topBar->setStyleSheet(
        QStringLiteral("QLabel#topBar { background: #1d2333; color: white; font-size: %1px; font-weight: bold; }")
            .arg(static_cast<int>(1.2f * body)));
    m_topBar->hide();
}

void GameControlWidget::initialize(Userwell::Client* client)
{
    m_client = client;
    m_library = std::make_unique<Userwell::Client>(GameDataPaths::scoresRoot(), GameDataPaths::userScoresRoot());
    m_exercises = std::make_unique<ExerciseLibrary>(m_library.get());
    m_exercises->refresh();
    m_ready = true;
    refreshList();
}

void GameControlWidget::initialize(const QUrl& serverUrl)
{
    // The library is local: a server is never contacted.
    Basalt::Trace::info("GameControlWidget::initialize # Local library; not connecting to %s",
        serverUrl.toDisplayString().toUtf8().constData());
    initialize(static_cast<Userwell::Client*>(nullptr));
}

void GameControlWidget::testForReady()
{
    if (!m_ready)
        initialize(static_cast<Userwell::Client*>(nullptr));
    if (!m_current)
        showList();
}

void GameControlWidget::refreshList()
{
    if (!m_exercises)
        return;
    m_exercises->refreshResults();
    const QByteArray selected
        = m_list->currentItem() ? m_list->currentItem()->data(ExerciseIdRole).toByteArray() : QByteArray();
    m_list->clear();
    bool userSection = false;
    bool bundledSection = false;
    for (const ExerciseLibrary::Entry& entry : m_exercises->entries()) {
        if ((entry.userScore && !userSection) || (!entry.userScore && !bundledSection)) {
            auto* section
                = new QListWidgetItem(entry.userScore ? tr("Your scores") : tr("Exercises of the program"), m_list);
            section->setFlags(Qt::NoItemFlags);
            QFont font = section->font();
            font.setBold(true);
            section->setFont(font);
            (entry.userScore ? userSection : bundledSection) = true;
        }
        QString text = entry.title;
        if (entry.games > 0)
            text += tr("   \u2014   best %1 of %2").arg(entry.bestPoints).arg(entry.maximum);
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(ExerciseIdRole, entry.id);
        if (entry.id == selected)
            m_list->setCurrentItem(item);
    }
}

QList<QByteArray> GameControlWidget::exerciseIds() const
{
    QList<QByteArray> ids;
    for (int row = 0; row < m_list->count(); ++row) {
        const QByteArray id = m_list->item(row)->data(ExerciseIdRole).toByteArray();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QByteArray GameControlWidget::nextExerciseId(const QByteArray& id) const
{
    const QList<QByteArray> ids = exerciseIds();
    const int index = static_cast<int>(ids.indexOf(id));
    return index >= 0 && index + 1 < ids.size() ? ids[index + 1] : QByteArray();
}

void GameControlWidget::setInstrument(const Voicebook::InstrumentId& instrument)
{
    m_userContext.setInstrument(instrument);
    const int index = m_instrumentBox->findData(QByteArray(instrument.c_str()));
    if (index >= 0)
        m_instrumentBox->setCurrentIndex(index);
    Basalt::Trace::info("GameControlWidget::setInstrument # %s", instrument.c_str());
}

QByteArray GameControlWidget::audioSourceId() const
{
    return Audioweave::DSPNetwork::inCollectId();
}

void GameControlWidget::fillGameOptions(GameOptions& options) const
{
    options.setAccompaniment(GameOptions::AccompanimentMetronome | GameOptions::AccompanimentPiano);
    options.setTiming(GameOptions::TimingFollowClick);
    options.setClickWarning(true);
    options.setRecordGameplay(m_saveAudio);
}

std::shared_ptr<GameplayContext> GameControlWidget::makeContext(int libraryIndex) const
{
    std::shared_ptr<GameplayContext> context = m_exercises && libraryIndex >= 0
        ? m_exercises->createContext(libraryIndex, m_userContext, m_dsp, audioSourceId())
        : nullptr;
    if (!context) {
        context = std::make_shared<GameplayContext>();
        context->setInstrument(m_userContext.instrument());
        context->setUserContext(m_userContext);
        context->setAudioSourceId(audioSourceId());
    }
    fillGameOptions(context->options());
    return context;
}

bool GameControlWidget::openExercise(const QByteArray& exerciseId)
{
    const int index = m_exercises ? m_exercises->indexOf(exerciseId) : -1;
    if (index < 0) {
        Basalt::Trace::error("GameControlWidget::openExercise # Unknown exercise %s", exerciseId.constData());
        return false;
    }
    m_currentExercise = exerciseId;
    m_history.clear();
    return openContext(makeContext(index));
}

bool GameControlWidget::testScore(const QString& path)
{
    QFile file(path);
    Scorebase::MusicXMLParser parser;
    if (!file.open(QIODevice::ReadOnly) || !parser.parseXML(file.readAll(), Scorebase::MusicXMLParser::Params())) {
        Basalt::Trace::error("GameControlWidget::testScore # Could not read \"%s\"", path.toUtf8().constData());
        return false;
    }
    auto context = makeContext(-1);
    context->setSong(parser.asSong(), true);
    context->setExerciseTitle(QFileInfo(path).completeBaseName());
    m_currentExercise.clear();
    m_history.clear();
    return openContext(context);
}

bool GameControlWidget::openContext(std::shared_ptr<GameplayContext> context)
{
    auto factory = GameWidgetFactory::instance()->factory(Userwell::MelodyExerciseNode::gameTypeId());
    if (!factory) {
        Basalt::Trace::error("GameControlWidget::openContext # No game is registered for melody exercises");
        Widgetry::KorvMessageBox::warning(this, tr("This exercise cannot be played here."));
        return false;
    }
    QWidget* dialog = factory->createPreGameWidget(context);
    if (!dialog) {
        Widgetry::KorvMessageBox::warning(this, tr("Could not open the exercise."));
        return false;
    }
    // Asked once the game has read the score into the context, and before the dialog shows.
    const float maximum = factory->estimateMaxPoints(context);
    maximumPoints()[m_currentExercise] = std::isfinite(maximum) ? static_cast<int>(maximum) : 0;
    Basalt::Trace::info("GameControlWidget::openContext # %s maximum %.0f",
        context->exerciseTitle().toUtf8().constData(), static_cast<double>(maximum));
    showScreen(dialog);
    return true;
}

void GameControlWidget::retire(QWidget* screen)
{
    if (!screen)
        return;
    if (auto* game = qobject_cast<GameWidget*>(screen))
        game->stopGame();
    screen->hide();
    // The screen may be the one whose slot is running now.
    screen->deleteLater();
}

void GameControlWidget::showScreen(QWidget* screen)
{
    if (!screen || screen == m_current)
        return;
    QWidget* previous = m_current;
    m_current = screen;
    retire(previous);
    if (screen->parentWidget() != this)
        screen->setParent(this);
    m_listPage->hide();
    if (auto* dialog = dynamic_cast<Dialog*>(screen)) {
        m_topBar->setText(dialog->dialogTopBarText());
        m_topBar->setVisible(dialog->dialogCoverage() == Dialog::CoverageBelowTopBar);
        placeScreen();
        dialog->dialogPrepare();
        dialog->addedToGameControlWidget(this);
    } else {
        m_topBar->hide();
        placeScreen();
    }
    screen->show();
    screen->raise();
    screen->setFocus();
    emit screenChanged(screen);
}

void GameControlWidget::showList()
{
    retire(m_current);
    m_current = nullptr;
    m_history.clear();
    m_topBar->hide();
    refreshList();
    m_listPage->setGeometry(rect());
    m_listPage->show();
    m_listPage->raise();
    emit screenChanged(nullptr);
}

void GameControlWidget::dialogFinished(QWidget* from, QWidget* next)
{
    if (auto* dialog = dynamic_cast<Dialog*>(from)) {
        if (Dialog::Recreate recreate = dialog->dialogRecreate())
            m_history.push(dialog->dialogType(), std::move(recreate));
    }
    if (!next) {
        showList();
        return;
    }
    showScreen(next);
}

void GameControlWidget::dialogBack(QWidget*, int steps)
{
    const DialogHistory::Entry entry = m_history.back(steps);
    QWidget* screen = entry.recreate ? entry.recreate(this) : nullptr;
    if (!screen) {
        showList();
        return;
    }
    showScreen(screen);
}

void GameControlWidget::gameFinished(QWidget*, std::shared_ptr<GameplayContext> context, int action)
{
    Basalt::Trace::info("GameControlWidget::gameFinished # action %d", action);
    switch (action) {
    case GameWidget::FinishReplay: {
        const GameplayContext::ReplayFactory replay = context ? context->replayFactory() : nullptr;
        QWidget* game = replay ? replay(this) : nullptr;
        if (game)
            showScreen(game);
        else
            showList();
        return;
    }
    case GameWidget::FinishNext: {
        const QByteArray next = nextExerciseId(m_currentExercise);
        if (next.isEmpty() || !openExercise(next))
            showList();
        return;
    }
    case GameWidget::FinishInterrupted:
        dialogBack(nullptr, 1);
        return;
    default:
        showList();
        return;
    }
}

void GameControlWidget::gameRecordReady(std::shared_ptr<GameplayContext> context)
{
    if (!context)
        return;
    // A score tried from outside the library has no exercise to file its result under.
    if (!std::dynamic_pointer_cast<Userwell::MelodyExerciseNode>(context->node(0)))
        Basalt::Trace::info("GameControlWidget::gameRecordReady # A score outside the library: not stored");
    else if (!GameRecorder::recordGame(*context, maximumPoints().value(m_currentExercise)))
        Basalt::Trace::error("GameControlWidget::gameRecordReady # The result was not stored");
    if (m_exercises)
        m_exercises->refreshResults();
    emit gameRecorded(context);
}

void GameControlWidget::startDSP(std::function<void()> callback)
{
    const std::shared_ptr<Audioweave::DSPNetwork>& dsp = m_dsp;
    if (!dsp->driver() && !dsp->startDefaultDriver()) {
        Basalt::Trace::error("GameControlWidget::startDSP # No audio");
        Widgetry::KorvMessageBox::warning(
            this, tr("Could not start the audio. Are microphone and loudspeakers connected?"));
        return;
    }
    m_paused = false;
    // Queued even when audio already ran, so callers see one order of events.
    QPointer<GameControlWidget> self(this);
    QTimer::singleShot(0, this, [self, callback = std::move(callback)] {
        if (self && callback)
            callback();
    });
}

void GameControlWidget::setHidden(bool hidden)
{
    const std::shared_ptr<Audioweave::DSPNetwork>& dsp = m_dsp;
    if (hidden && dsp->driver()) {
        Basalt::Trace::info("GameControlWidget::setHidden # pausing audio");
        dsp->stopDriver();
        m_paused = true;
    } else if (!hidden && m_paused) {
        Basalt::Trace::info("GameControlWidget::setHidden # resuming audio");
        m_paused = !dsp->startDefaultDriver();
    }
}

void GameControlWidget::audioDeviceChanged()
{
    const std::shared_ptr<Audioweave::DSPNetwork>& dsp = m_dsp;
    Basalt::Trace::info("GameControlWidget::audioDeviceChanged");
    if (dsp->driver() && !m_paused && !dsp->startDefaultDriver())
        Basalt::Trace::error("GameControlWidget::audioDeviceChanged # Audio did not restart");
}

void GameControlWidget::setCaCertificateDirectory(const QString& directory)
{
    m_caDirectory = directory;
    Basalt::Trace::info("GameControlWidget::setCaCertificateDirectory # %s (the local library uses no server)",
        directory.toUtf8().constData());
}

void GameControlWidget::setUseSoundEffects(bool on)
{
    m_sounds->setEnabled(on);
}

void GameControlWidget::setForcePrefaceDisplay(bool on)
{
    Basalt::Trace::info("GameControlWidget::setForcePrefaceDisplay # %d", on ? 1 : 0);
}

void GameControlWidget::setAlwaysEditMap(bool on)
{
    Basalt::Trace::info("GameControlWidget::setAlwaysEditMap # %d", on ? 1 : 0);
}

void GameControlWidget::setPrefaceSpeedUp(float factor)
{
    // A speed-up that is no number, or does not run forward, would stall or reverse the preface.
    if (!std::isfinite(factor) || factor <= 0.0f) {
        Basalt::Trace::warning(
            "GameControlWidget::setPrefaceSpeedUp # %.2f is no speed-up, using 1", static_cast<double>(factor));
        factor = 1.0f;
    }
    m_prefaceSpeedUp = factor;
    Basalt::Trace::info("GameControlWidget::setPrefaceSpeedUp # %.2f", static_cast<double>(factor));
}

void GameControlWidget::setSaveAudioToDisk(bool on)
{
    m_saveAudio = on;
}

void GameControlWidget::fabricateDummyInstrumentMaps(const QByteArray& gameType)
{
    Basalt::Trace::info(
        "GameControlWidget::fabricateDummyInstrumentMaps # %s: no maps in the local library", gameType.constData());
}

void GameControlWidget::placeScreen()
{
    const int bar
        = m_topBar->isVisible() ? static_cast<int>(2.5f * Widgetry::PixelDimensions::bodyTextFontSizePx()) : 0;
    m_topBar->setGeometry(0, 0, width(), bar);
    if (m_current)
        m_current->setGeometry(0, bar, width(), height() - bar);
}

void GameControlWidget::resizeEvent(QResizeEvent*)
{
    m_listPage->setGeometry(rect());
    placeScreen();
}

void GameControlWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), UIColors::instance().background);
}

} // namespace Playfield
