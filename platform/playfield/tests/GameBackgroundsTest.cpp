/*
 * Writes small JSON catalogs to a temporary folder and loads them, checking which entries survive
 * and what a failed load leaves behind. One malformed entry costs only itself, while a file of the
 * wrong overall shape fails the load and empties the catalog. Lookups by id go through get(),
 * which answers with a background even for an id the catalog lacks.
 */
#include <Playfield/GameBackgrounds.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Playfield;

namespace {

// WriteOnly truncates, so a second call with the same folder replaces the earlier catalog. The
// QFile closes as the function returns, which flushes the text before the caller loads the path.
QString writeCatalog(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("backgrounds.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

} // namespace

TEST(GameBackgrounds, ReadsTheCatalogAndAnswersUnknownIdsWithAnEmptyBackground)
{
    QTemporaryDir dir;
    GameBackgrounds catalog;
    ASSERT_TRUE(catalog.load(writeCatalog(dir, R"({"backgrounds": {
        "hills": {"layers": [{"filename": "${backgrounds}/far.png"}, {"filename": "near.png", "scroll-speed": 0.4}]},
        "broken": 5,
        "plain": {}}})")));
    // "broken" is a number, not an object, and is skipped without failing the load; "plain" is an
    // empty object and is kept, with no layers.
    EXPECT_EQ(catalog.ids(), std::vector<GameBackgroundId>({"hills", "plain"}));
    const GameBackground& hills = catalog.get("hills");
    ASSERT_EQ(hills.layers().size(), 2);
    EXPECT_EQ(hills.layers()[1].toObject().value("scroll-speed").toDouble(), 0.4);
    EXPECT_TRUE(catalog.get("plain").layers().isEmpty());
    EXPECT_TRUE(catalog.get("nowhere").isEmpty());
}

TEST(GameBackgrounds, AFileThatIsNoCatalogLeavesItEmpty)
{
    QTemporaryDir dir;
    GameBackgrounds catalog;
    // The catalog starts with an entry so that the first failed load has something to drop: an
    // empty list afterwards proves that old content does not survive.
    catalog.add(GameBackground("old", QJsonObject{{"layers", QJsonArray()}}));
    // Three ways to be no catalog: text that does not parse, a top level that is an array, and a
    // "backgrounds" value that is an array instead of an object.
    for (const QByteArray& text :
        {QByteArray("{ broken"), QByteArray("[1, 2]"), QByteArray(R"({"backgrounds": []})")}) {
        SCOPED_TRACE(text.constData());
        EXPECT_FALSE(catalog.load(writeCatalog(dir, text)));
        EXPECT_TRUE(catalog.ids().empty());
    }
    EXPECT_FALSE(catalog.load(dir.filePath("missing.json")));
}
