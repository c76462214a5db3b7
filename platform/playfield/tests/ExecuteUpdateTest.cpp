/*
 * Checks that an update package is either installed into the assets folder or refused with that
 * folder left as it was. Each test works in its own temporary directory: the fixture creates a
 * target with one old file, makePackage() writes files and a matching or deliberately wrong
 * manifest under updates/pending, and startUpdate() processes them. The outcome is read from the
 * result code and error text, from the target's files and from the folders left under updates.
 */
#include <Playfield/ExecuteUpdate.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using Playfield::ExecuteUpdate;

namespace {

struct PackageFile
{
    QString path; // in the manifest
    QByteArray bytes; // what the package holds
    QByteArray listedBytes; // what the manifest describes (the same unless tampered)
    // When false, the file is listed in the manifest but not written, which leaves it missing or
    // lets a test put a link in its place.
    bool write = true;
};

class UpdatePackage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        packages = m_dir.filePath("updates");
        target = m_dir.filePath("assets");
        QDir().mkpath(target + "/scores");
        writeFile(target + "/scores/old.musicxml", "old");
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed assertion here leaves only this helper; the test is marked as failed but runs
        // on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // The marker lets a comparison tell a file that can't be opened from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void makePackage(const std::vector<PackageFile>& files)
    {
        const QString pending = packages + "/pending";
        QJsonArray list;
        for (const PackageFile& file : files) {
            // Tests for null, not empty: an omitted or {} value means the manifest describes the
            // real bytes, while an empty but non-null array would be listed with size 0.
            const QByteArray listed = file.listedBytes.isNull() ? file.bytes : file.listedBytes;
            list.append(QJsonObject{{"path", file.path}, {"size", double(listed.size())},
                {"sha256", QString::fromLatin1(QCryptographicHash::hash(listed, QCryptographicHash::Sha256).toHex())}});
            // A path with ".." goes into the manifest only, so that the helper itself doesn't
            // write outside the package. An absolute path is harmless here, as it is appended
            // below pending.
            if (file.write && !file.path.contains(".."))
                writeFile(pending + "/" + file.path, file.bytes);
        }
        // Written last, so it replaces the payload in the case that lists manifest.json as a file
        // of its own.
        writeFile(pending + "/manifest.json",
            QJsonDocument(QJsonObject{{"version", "2.1.1"}, {"mandatory", true}, {"files", list}}).toJson());
    }

    QStringList leftovers() const
    {
        QStringList names = QDir(packages).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Keeps the part before the first dash, so the tests don't depend on any suffix after
        // "applied" or "failed".
        for (QString& name : names)
            name = name.section('-', 0, 0);
        return names;
    }

    QTemporaryDir m_dir;
    QString packages;
    QString target;
};

} // namespace

TEST_F(UpdatePackage, AGoodPackageIsInstalledAsDataAndTheGameGoesOn)
{
    // One file replaces an existing one and the other needs folders that the target doesn't have
    // yet.
    makePackage({{"scores/old.musicxml", "new", {}}, {"images/a/b.png", "png", {}}});
    ExecuteUpdate update(packages, target);
    ASSERT_TRUE(update.hasUpdateFileWaiting());
    // The code expected after a good install is UpdateCancelled, so success has to be read from
    // the empty error text and the new files.
    EXPECT_EQ(update.startUpdate(3, true), ExecuteUpdate::UpdateCancelled) << qPrintable(update.errorText());
    EXPECT_TRUE(update.errorText().isEmpty());
    EXPECT_EQ(read(target + "/scores/old.musicxml"), QByteArray("new"));
    EXPECT_EQ(read(target + "/images/a/b.png"), QByteArray("png"));
    EXPECT_FALSE(QFileInfo(target + "/images/a/b.png").isExecutable());
    // No file with the ".update-new" suffix may remain beside the installed one.
    EXPECT_FALSE(QFileInfo::exists(target + "/scores/old.musicxml.update-new"));
    EXPECT_FALSE(update.hasUpdateFileWaiting());
    EXPECT_EQ(leftovers(), QStringList({"applied"}));
    // The manifest said mandatory, but once the package is applied the flag must read false while
    // the version stays known.
    EXPECT_FALSE(update.loadOldUpdateIntentFromDisk().mandatory);
    EXPECT_EQ(update.loadOldUpdateIntentFromDisk().version, QString("2.1.1"));
}

TEST_F(UpdatePackage, ABadPackageChangesNothingAndIsMovedAsideWithItsReason)
{
    struct Case
    {
        const char* name;
        std::vector<PackageFile> files;
        const char* reason;
    };
    // In the tampered case "evil" and "new!" are both four bytes long, so the size agrees and only
    // the checksum can differ. Its first file is good and must still not be installed, which the
    // check for a.musicxml below verifies.
    const std::vector<Case> cases = {
        {"tampered", {{"scores/a.musicxml", "good", {}}, {"scores/old.musicxml", "evil", "new!"}},
            "checksum of scores/old"},
        {"longer than listed", {{"scores/old.musicxml", "new and more", "new"}}, "size of scores/old"},
        {"missing file", {{"scores/old.musicxml", "new", {}, false}}, "Missing file"},
        {"parent escape", {{"scores/../../outside.txt", "x", {}}}, "Unsafe path"},
        {"absolute", {{"/tmp/outside.txt", "x", {}}}, "Unsafe path"},
        {"drive", {{"C:/outside.txt", "x", {}}}, "Unsafe path"},
        {"backslash", {{"scores\\..\\..\\outside.txt", "x", {}}}, "Unsafe path"},
        {"manifest itself", {{"manifest.json", "x", {}}}, "Unsafe path"},
        {"nothing listed", {}, "lists no files"},
        {"listed twice", {{"scores/old.musicxml", "new", {}}, {"scores/old.musicxml", "new", {}}}, "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folders of the previous case, so that leftovers() sees just this one. The
        // target isn't reset: each case relies on those before it having left old.musicxml alone.
        QDir(packages).removeRecursively();
        makePackage(c.files);
        ExecuteUpdate update(packages, target);
        EXPECT_EQ(update.startUpdate(3, true), ExecuteUpdate::UpdateFailed);
        // The reason is a fragment matched without regard to case, so the full wording of the
        // message may change around it.
        EXPECT_TRUE(update.errorText().contains(c.reason, Qt::CaseInsensitive)) << qPrintable(update.errorText());
        EXPECT_EQ(read(target + "/scores/old.musicxml"), QByteArray("old"));
        EXPECT_FALSE(QFileInfo::exists(target + "/scores/a.musicxml"));
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("outside.txt")));
        EXPECT_EQ(leftovers(), QStringList({"failed"}));
    }
}

TEST_F(UpdatePackage, LinksLeadingOutOfThePackageOrTheTargetAreRefused)
{
    writeFile(m_dir.filePath("secret.txt"), "secret");
    // A link in the package to a file outside it.
    makePackage({{"scores/old.musicxml", "secret", {}, false}});
    // The manifest describes exactly the bytes behind the link, so size and checksum would agree
    // and the refusal has to come from the link itself.
    QDir().mkpath(packages + "/pending/scores");
    ASSERT_TRUE(QFile::link(m_dir.filePath("secret.txt"), packages + "/pending/scores/old.musicxml"));
    ExecuteUpdate update(packages, target);
    EXPECT_EQ(update.startUpdate(3, true), ExecuteUpdate::UpdateFailed);
    EXPECT_TRUE(update.errorText().contains("Unsafe path")) << qPrintable(update.errorText());
    EXPECT_EQ(read(target + "/scores/old.musicxml"), QByteArray("old"));

    // A folder of the target that is a link to somewhere else.
    QDir(packages).removeRecursively();
    QDir().mkpath(m_dir.filePath("elsewhere"));
    // Here the package holds an ordinary file and the link is in the target: writing to
    // linked/planted.txt would follow it and end up in elsewhere.
    ASSERT_TRUE(QFile::link(m_dir.filePath("elsewhere"), target + "/linked"));
    makePackage({{"linked/planted.txt", "x", {}}});
    ExecuteUpdate second(packages, target);
    EXPECT_EQ(second.startUpdate(3, true), ExecuteUpdate::UpdateFailed);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("elsewhere/planted.txt")));
    // The temporary name is checked too, since even a half-finished install must not write through
    // the link.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("elsewhere/planted.txt.update-new")));
}

TEST_F(UpdatePackage, AnUnreadableManifestFailsAndNoPackageIsNothingToDo)
{
    // With no updates folder at all, nothing is waiting and no mandatory update is reported.
    ExecuteUpdate nothing(packages, target);
    EXPECT_FALSE(nothing.hasUpdateFileWaiting());
    EXPECT_FALSE(nothing.loadOldUpdateIntentFromDisk().mandatory);

    writeFile(packages + "/pending/manifest.json", "{ not json");
    ExecuteUpdate update(packages, target);
    // A manifest that can't be parsed still counts as waiting. The failed run has to clear that
    // state, as the last check shows, or the same broken package would be found again.
    ASSERT_TRUE(update.hasUpdateFileWaiting());
    EXPECT_EQ(update.startUpdate(3, true), ExecuteUpdate::UpdateFailed);
    EXPECT_FALSE(update.errorText().isEmpty());
    EXPECT_FALSE(update.hasUpdateFileWaiting());
}
