/*
 * Builds a score library from two folders, the bundled assets and a temporary user folder, and
 * follows one score through it: found by id, opened as a gameplay context, recorded as a game, and
 * shown with its best. The ids tie the steps together, since the context's node carries the same
 * id as the library row and the recorded result is found under it. The data root is static state,
 * so it is set before anything is recorded and replaced at the end.
 */
#include <Playfield/ExerciseLibrary.h>
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameRecorder.h>
#include <Playfield/GameplayContainer.h>
#include <Playfield/GameplayContext.h>

#include <Audioweave/DSPNetwork.h>
#include <Userwell/Client.h>
#include <Userwell/Document.h>
#include <Userwell/MelodyExerciseNode.h>
#include <Voicebook/Instruments.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Playfield;

TEST(ExerciseLibrary, ListsBundledAndUserScoresWithTheirBestAndStartsAContext)
{
    QTemporaryDir dir;
    GameDataPaths::setApplicationDataRoot(dir.filePath("data"));
    const QString user = dir.filePath("Music/Strimbly");
    QDir().mkpath(user);
    // QFile::copy creates no folders, so mkpath has to run first. The user's file is a copy of a
    // bundled score under another name, which gives two rows with the same music but different
    // ids.
    ASSERT_TRUE(QFile::copy(GameDataPaths::scoresRoot() + "/violin-melody.musicxml", user + "/mine.musicxml"));
    Userwell::Client client(GameDataPaths::scoresRoot(), user);
    ExerciseLibrary library(&client);
    library.refresh();

    const int bundled = library.indexOf("bundled:violin-melody.musicxml");
    const int own = library.indexOf("user:mine.musicxml");
    // Both rows must exist before entry() is dereferenced with their indexes.
    ASSERT_GE(bundled, 0);
    ASSERT_GE(own, 0);
    EXPECT_LT(bundled, own) << "bundled scores come first";
    EXPECT_FALSE(library.entry(bundled)->userScore);
    EXPECT_TRUE(library.entry(own)->userScore);
    EXPECT_EQ(library.entry(own)->games, 0);

    UserContext player;
    player.setInstrument(Voicebook::Instruments::celloId());
    auto context = library.createContext(own, player, nullptr);
    ASSERT_TRUE(context);
    // The cast gives null both for a missing node and for a node of another kind, so the assert
    // after it covers both.
    auto exercise = std::dynamic_pointer_cast<Userwell::MelodyExerciseNode>(context->node(0));
    ASSERT_TRUE(exercise);
    EXPECT_EQ(exercise->id(), QByteArray("user:mine.musicxml"));
    EXPECT_FALSE(client.fileStorage().filePath(exercise->scoreFileId()).isEmpty());
    EXPECT_EQ(context->audioSourceId(), Audioweave::DSPNetwork::inCollectId());
    EXPECT_STREQ(context->instrument().c_str(), Voicebook::Instruments::celloId().c_str());
    // An index outside the list gives a null context instead of reading a row.
    EXPECT_FALSE(library.createContext(-1, player, nullptr));

    // A recorded game shows as the exercise's best.
    context->gameplayContainer()->setPoints(33);
    ASSERT_TRUE(GameRecorder::recordGame(*context, 50));
    library.refreshResults();
    // The 33 points of 50 land on the user's row alone; the bundled row holds the same music but
    // stays at 0, because results are matched by exercise id.
    EXPECT_EQ(library.entry(own)->bestPoints, 33);
    EXPECT_EQ(library.entry(own)->maximum, 50);
    EXPECT_EQ(library.entry(bundled)->bestPoints, 0);
    // Runs before dir is destroyed, so the static root no longer names a folder that is about to
    // be deleted.
    GameDataPaths::setApplicationDataRoot(QString());

    EXPECT_EQ(ExerciseLibrary::offeredInstruments().size(), 7u);
}
