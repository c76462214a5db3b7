/*
 * Checks how file ids such as bundled:violin.musicxml turn into paths and how a client turns two
 * score folders into documents. The fixture builds a fresh temporary tree for each of its tests,
 * with a bundled folder, a user folder and one score outside both; the other tests make smaller
 * trees of their own. A client is refreshed before its documents are read, and the links between
 * document, exercise and client are then followed, also after one end is gone.
 */
#include <KorvFileSync/FileStorage.h>
#include <Userwell/Client.h>
#include <Userwell/Document.h>
#include <Userwell/MelodyExerciseNode.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using KorvFileSync::FileId;
using KorvFileSync::FileStorage;

namespace {

// Makes the parent folders first, since opening a file for writing does not create them. A failed
// ASSERT_TRUE leaves only this helper, so the calling test runs on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray scoreWithTitle(const char* title)
{
    return QByteArray("<?xml version=\"1.0\"?><score-partwise><work><work-title>") + title
        + "</work-title></work><part-list/></score-partwise>";
}

class LibraryFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        bundled = m_dir.filePath("bundled");
        user = m_dir.filePath("user");
        writeFile(bundled + "/violin.musicxml", scoreWithTitle("Little Tune"));
        writeFile(
            bundled + "/etudes/two.xml", "<score-partwise><movement-title>Etude</movement-title></score-partwise>");
        writeFile(bundled + "/readme.txt", "not a score");
        // Without XML there is no title to read, so the listing below expects the base name, mine.
        writeFile(user + "/mine.musicxml", "not even xml");
        writeFile(m_dir.filePath("outside.musicxml"), scoreWithTitle("Outside"));
        // The link sits inside the user folder but its target does not, so a check on the path
        // text alone would let it through.
        QFile::link(m_dir.filePath("outside.musicxml"), user + "/escape.musicxml");
    }

    QTemporaryDir m_dir;
    QString bundled;
    QString user;
};

} // namespace

TEST_F(LibraryFolders, FilePathAnswersOnlyFilesInsideTheFolders)
{
    const FileStorage storage(bundled, user);
    struct Case
    {
        const char* id;
        bool found;
    };
    // bundled:etudes/../../outside.musicxml climbs from etudes through bundled to the temporary
    // root, where the file does exist, so an empty answer there means refusal and not a missing
    // file.
    const Case cases[] = {
        {"bundled:violin.musicxml", true},
        {"bundled:etudes/two.xml", true},
        {"user:mine.musicxml", true},
        {"bundled:missing.musicxml", false},
        {"bundled:../outside.musicxml", false},
        {"user:../bundled/violin.musicxml", false},
        {"bundled:etudes/../../outside.musicxml", false},
        {"user:escape.musicxml", false},
        {"bundled:", false},
        {"bundled:etudes", false},
        {"other:violin.musicxml", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString path = storage.filePath(FileId(c.id));
        EXPECT_EQ(!path.isEmpty(), c.found) << qPrintable(path);
    }
    // An absolute part after the prefix is no way out either.
    EXPECT_TRUE(storage.filePath(FileId("bundled:" + m_dir.filePath("outside.musicxml").toUtf8())).isEmpty());
    EXPECT_EQ(storage.filePath(FileId("user:mine.musicxml")), QFileInfo(user + "/mine.musicxml").canonicalFilePath());
}

TEST_F(LibraryFolders, ClientListsOneExercisePerScoreWithStableIds)
{
    Userwell::Client client(bundled, user);
    client.refresh();
    QStringList listed;
    for (const auto& document : client.documents()) {
        listed << QString::fromUtf8(document->id()) + "=" + document->title();
        const auto exercise = document->exerciseNode();
        ASSERT_TRUE(exercise);
        EXPECT_EQ(exercise->document(), document.get());
        EXPECT_EQ(exercise->document()->client(), &client);
        EXPECT_FALSE(client.fileStorage().filePath(exercise->scoreFileId()).isEmpty());
    }
    // The text file and the escaping link are absent, and the order is by id: etudes before
    // violin, bundled before user.
    EXPECT_EQ(listed,
        QStringList(
            {"bundled:etudes/two.xml=Etude", "bundled:violin.musicxml=Little Tune", "user:mine.musicxml=mine"}));

    // A rescan gives the same ids; a node kept from before survives without its document.
    const auto kept = client.documents().front()->exerciseNode();
    client.refresh();
    EXPECT_EQ(client.documents().front()->id(), kept->id());
    EXPECT_EQ(kept->document(), nullptr);
}

TEST(LocalClient, DocumentsKeptLongerThanTheClientLoseIt)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("bundled/a.musicxml"), scoreWithTitle("A"));
    std::shared_ptr<Userwell::Document> kept;
    {
        Userwell::Client client(dir.filePath("bundled"), dir.filePath("user"));
        client.refresh();
        ASSERT_EQ(client.documents().size(), 1u);
        // The shared pointer keeps the document alive past the end of the block, where the client
        // is destroyed.
        kept = client.documents().front();
        EXPECT_EQ(kept->client(), &client);
    }
    EXPECT_EQ(kept->client(), nullptr);
    EXPECT_EQ(kept->exerciseNode()->document(), kept.get());
}

TEST(LocalClient, MakesTheMissingUserFolderAndStillListsTheBundledScores)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("bundled/a.musicxml"), scoreWithTitle("A"));
    // Neither Music nor Strimbly exists yet, so both levels have to be made.
    Userwell::Client client(dir.filePath("bundled"), dir.filePath("Music/Strimbly"));
    client.refresh();
    EXPECT_TRUE(QFileInfo(dir.filePath("Music/Strimbly")).isDir());
    ASSERT_EQ(client.documents().size(), 1u);
    EXPECT_EQ(client.documents().front()->id(), QByteArray("bundled:a.musicxml"));
    EXPECT_EQ(Userwell::MelodyExerciseNode::gameTypeId(), QByteArray("melody-exercise"));
}
