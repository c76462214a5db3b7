/*
 * Turns a melody exercise into the widgets that play it. Registration puts one factory under the
 * exercise node's game type. Both widget methods then start with loadSongInto, which finds the
 * score's path from the context's nodes, reads and parses the file and hands the song to the
 * context; without a song they return null and no game starts. The point estimate takes another
 * path: it simulates a perfect performance on a copy of the context.
 */
#include "GameStart.h"

#include <Tunetrail/PreTunetrailWidget.h>
#include <Tunetrail/TunetrailFactory.h>
#include <Tunetrail/TunetrailLogic.h>

#include <Basalt/Mutex.h>
#include <Basalt/Trace.h>
#include <KorvFileSync/FileStorage.h>
#include <Playfield/GameControlWidget.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>
#include <Scorebase/MusicXMLParser.h>
#include <Userwell/Client.h>
#include <Userwell/Document.h>
#include <Userwell/MelodyExerciseNode.h>
#include <Userwell/MelodyPracticeTaskNode.h>

#include <QFile>

#include <atomic>
#include <mutex>

using Basalt::Trace;
using Playfield::GameplayContext;

namespace Tunetrail {

namespace {

// Scores are a few hundred kilobytes; anything this large is not one and is not read into memory.
constexpr qint64 maximumScoreBytes = 64 * 1024 * 1024;

// Set only after the factory has been added, so a thread that sees true can rely on the
// registration being complete.
std::atomic<bool> s_factoryRegistered{false};

// The file's bytes; empty when it is missing, unreadable, empty or too large to be a score.
QByteArray readScoreFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumScoreBytes)
        return {};
    // Read at most one byte past the limit, so a file that grows meanwhile is refused as well.
    QByteArray bytes = file.read(maximumScoreBytes + 1);
    return bytes.size() > maximumScoreBytes ? QByteArray() : bytes;
}

// Without a task, or when the task's file id gives an empty path, the exercise's file is used. The
// result is still empty when neither has one, and the caller has to test for that.
QString scorePath(const Userwell::MelodyExerciseNode& exercise, const Userwell::MelodyPracticeTaskNode* task,
    const KorvFileSync::FileStorage& storage)
{
    // A practice task's own score is played in place of the exercise's.
    QString path;
    if (task)
        path = storage.filePath(task->scoreFileId());
    if (path.isEmpty())
        path = storage.filePath(exercise.scoreFileId());
    return path;
}

std::shared_ptr<Scorebase::Song> s_loadMelodySong(const std::shared_ptr<GameplayContext>& context)
{
    // Node 0 has to be the exercise for a file to be read. Node 1 may be absent or of another
    // kind: the cast then gives null and the exercise's own score is played.
    const auto exerciseNode = std::dynamic_pointer_cast<Userwell::MelodyExerciseNode>(context->node(0));
    const auto taskNode = std::dynamic_pointer_cast<Userwell::MelodyPracticeTaskNode>(context->node(1));
    // A song already in the context is used only when there is no exercise to read from. With an
    // exercise, the file is read again even if a song is set.
    if (context->song() && !exerciseNode) {
        Trace::debug("s_loadMelodySong # Context already has a song, and exercise is lacking, not loading");
        return context->song();
    }
    if (!exerciseNode)
        return {};
    // The file storage is reached through the node's document and that document's client, so a
    // node lacking either has no song.
    Userwell::Document* document = exerciseNode->document();
    Userwell::Client* client = document ? document->client() : nullptr;
    if (!client)
        return {};

    const QString path = scorePath(*exerciseNode, taskNode.get(), client->fileStorage());
    if (path.isEmpty()) {
        Trace::error("s_loadMelodySong # empty score file");
        return {};
    }
    const QByteArray bytes = readScoreFile(path);
    if (bytes.isEmpty()) {
        Trace::error("s_loadMelodySong # Could not load \"%s\"", path.toUtf8().constData());
        return {};
    }
    Scorebase::MusicXMLParser parser;
    if (!parser.parseXML(bytes, Scorebase::MusicXMLParser::Params())) {
        Trace::error("s_loadMelodySong # Could not parse \"%s\"", path.toUtf8().constData());
        return {};
    }
    // Stored only after a successful parse, so a score that cannot be parsed leaves the context's
    // bytes as they were.
    context->setScoreBytes(bytes);
    return parser.asSong();
}

// The exercise's song, read and made the context's own; false when there is none.
bool loadSongInto(const std::shared_ptr<GameplayContext>& context)
{
    std::shared_ptr<Scorebase::Song> song = context ? s_loadMelodySong(context) : nullptr;
    if (!song)
        return false;
    context->setSong(std::move(song), true);
    return true;
}

} // namespace

void PreTunetrailWidget::initializeWidgetFactory()
{
    if (s_factoryRegistered.load())
        return;
    std::lock_guard guard(Basalt::s_onceMutex);
    // Another thread may have registered the factory between the first test and getting the lock;
    // without this second test it would be added twice.
    if (s_factoryRegistered.load())
        return;
    Playfield::GameWidgetFactory::instance()->addFactory(
        Userwell::MelodyExerciseNode::gameTypeId(), std::make_shared<TunetrailFactory>());
    s_factoryRegistered.exchange(true);
}

TunetrailFactory::~TunetrailFactory() = default;

// The run changes options and overwrites the container's points, hence the copy. The multiplier
// 1.0 replaces the context's own, but a point reduction or a speed below 1 in the copy still
// lowers the result. Without a context or a gameplay container the estimate is 0.
float TunetrailFactory::estimateMaxPoints(std::shared_ptr<GameplayContext> context)
{
    if (!context)
        return 0.0f;
    const std::shared_ptr<GameplayContext> copy = context->copy();
    if (!copy || !copy->gameplayContainer())
        return 0.0f;
    TunetrailLogic::runPerfectPerformance(copy, 1.0f);
    return static_cast<float>(copy->gameplayContainer()->points());
}

QWidget* TunetrailFactory::createPreGameWidget(std::shared_ptr<GameplayContext> context)
{
    if (!loadSongInto(context))
        return nullptr;
    return new PreTunetrailWidget(context, nullptr);
}

QWidget* TunetrailFactory::createGameWidget(
    std::shared_ptr<GameplayContext> context, Playfield::GameControlWidget* parent)
{
    if (!loadSongInto(context))
        return nullptr;
    // Done before the game starts, so that it finds the user and audio source of its control.
    // Without a parent the context keeps the values it had.
    if (parent) {
        context->setUserContext(parent->userContext());
        context->setAudioSourceId(parent->audioSourceId());
    }
    QWidget* game = startMelodyGame(context, parent);
    if (!game)
        Trace::error("PreTunetrailWidget::initializeWidgetFactory # Could not start the game");
    return game;
}

} // namespace Tunetrail
