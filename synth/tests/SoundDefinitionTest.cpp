/*
 * Checks how a sound definition keeps its stack of layers and how it is stored in streams and
 * files. The expected bytes are built by hand in StreamForm, apart from the layer and expression
 * items, so reading and writing are each held against a layout that the definition's own write did
 * not produce. The generation counter runs through most of the tests: a change to the stack or a
 * successful read raises it by one, and a refused or failed operation leaves it alone. Trace
 * captures show which check turned the input down.
 */
#include <ToneforgeTest/PartialsLayer.h>

#include <Toneforge/Expression.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/SoundDefinition.h>

#include <KorvTest/TraceCapture.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace Toneforge;
using Basalt::Trace;
using TestLayers::GainLayer;
using TestLayers::PartialsLayer;

namespace {

// Logs the notifications in the order they arrive, added and removed layers in one list. Removing
// index 0 gives -1 and removing index 1 gives -2, so a removal cannot be mistaken for an addition.
class RecordingListener : public SoundDefinition::Listener
{
public:
    void layerAdded(int index) override { events.push_back(index); }
    void layerRemoved(int index) override { events.push_back(-1 - index); } // removals as -1 - index
    std::vector<int> events;
};

// Sets several fields at once, so that one lost or swapped on the way through a stream shows up
// when the expressions are compared. The tremolo type matters most: version 2 streams do not carry
// it.
Expression richExpression()
{
    Expression expression;
    expression.technique = Voicebook::Technique::arco;
    expression.articulation = 0xE4A4;
    expression.string = Expression::String(2);
    expression.harmonic = 1;
    expression.tremoloType = Expression::TremoloStart;
    return expression;
}

// The stream form of a definition, written item by item as the file format lays it down.
struct StreamForm
{
    // Sets both the version the stream writes with and whether an expression is present. The
    // version number in a file's head is passed to fileBytes on its own, so the two can be made to
    // disagree.
    int version = 3;
    QByteArray tag = "korvale-sound";
    Expression expression = richExpression();
    QByteArray id = "test-instrument";
    QString name = QStringLiteral("Geige ä");
    // Written as it stands, without counting what writeLayers puts out. Tests can therefore
    // announce 1001 or -3 layers whatever follows.
    int layerCount = 2;
    // One layer of each of two types, so that reading has to pick the right type for each entry
    // and keep their order. The second partial has its flag set to false to show that the flag is
    // stored too.
    std::function<void(Wirepack::WriteStream&)> writeLayers = [](Wirepack::WriteStream& stream) {
        EXPECT_TRUE(TestLayers::makePartials({{1.0f, 0.5f}, {3.0f, 0.25f, false}})->write(stream));
        GainLayer::Definition gain;
        gain.code = 11;
        EXPECT_TRUE(gain.write(stream));
    };

    QByteArray bytes() const
    {
        QByteArray array;
        Wirepack::WriteStream stream(array, version);
        write(stream);
        return stream.data();
    }
    void write(Wirepack::WriteStream& stream) const
    {
        // The order is the format: tag, expression, id, name, layer count, layers. A version 1
        // stream goes straight from the tag to the id.
        stream.writeByteArray(tag);
        if (version != 1)
            expression.write(stream);
        stream.writeByteArray(id);
        stream.writeString(name);
        stream.write<qint32>(layerCount);
        writeLayers(stream);
    }
    QByteArray fileBytes(int fileVersion = 3) const
    {
        QByteArray array;
        Wirepack::WriteStream stream(array, version);
        // The file head is the magic followed by the version number; the rest is the same as the
        // bare stream form.
        stream.writeByteArray("lumbrin-instrument-definition");
        stream.write<qint32>(fileVersion);
        write(stream);
        return stream.data();
    }
};

QByteArray written(const SoundDefinition& definition, int version)
{
    QByteArray array;
    Wirepack::WriteStream stream(array, version);
    // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function
    // returning void.
    EXPECT_TRUE(definition.write(stream));
    return stream.data();
}

// A failed ASSERT here ends this helper but not the test that called it, which then goes on with
// whatever the file holds.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so comparing it with non-empty expected bytes still
// fails the test.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Expects the two layers that StreamForm writes by default, in that order. The ASSERTs stop the
// helper before a missing layer or a failed cast is dereferenced.
void expectTheLayersOfTheStreamForm(const SoundDefinition& definition)
{
    ASSERT_EQ(definition.layerDefinitionCount(), 2u);
    const auto partials = std::dynamic_pointer_cast<PartialsLayer::Definition>(definition.layer(0));
    ASSERT_TRUE(partials);
    EXPECT_EQ(partials->partials, (std::vector<TestLayers::Partial>{{1.0f, 0.5f}, {3.0f, 0.25f, false}}));
    const auto gain = std::dynamic_pointer_cast<GainLayer::Definition>(definition.layer(1));
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->code, 11);
    // Layers that came from a stream must be tied in like added ones: they share the definition's
    // mutex object and point back to the definition.
    for (const auto& layer : definition.layerDefinitions()) {
        EXPECT_EQ(layer->mutex(), definition.mutex());
        EXPECT_EQ(layer->instrument().get(), &definition);
    }
}

} // namespace

TEST(SoundDefinition, NewDefinitionIsEmpty)
{
    const auto definition = std::make_shared<SoundDefinition>();
    EXPECT_EQ(definition->generation(), 0u);
    EXPECT_EQ(definition->layerDefinitionCount(), 0u);
    // Asking for a layer past the end gives null, so an empty stack can be queried without
    // checking the count first.
    EXPECT_EQ(definition->layer(0), nullptr);
    EXPECT_TRUE(definition->instrumentId().isEmpty());
    EXPECT_EQ(definition->expression(), Expression());
    EXPECT_TRUE(definition->mutex());
    EXPECT_EQ(SoundDefinition::fileTypeSuffix(), "lmb");
    EXPECT_EQ(SoundDefinition::fileTypeMask(), "*.lmb");
}

TEST(SoundDefinition, AddLayerInsertsOrAppendsAndTellsListeners)
{
    struct Case
    {
        int index;
        size_t position;
    };
    // The stack holds two layers beforehand. An index of 0 or 1 inserts in front of the layer
    // there; 2, 5 and -1 all append, which puts the new layer at position 2.
    const Case cases[] = {{5, 2}, {2, 2}, {-1, 2}, {0, 0}, {1, 1}};
    for (const Case& c : cases) {
        auto definition = std::make_shared<SoundDefinition>();
        definition->addLayerToBack(std::make_shared<GainLayer::Definition>());
        definition->addLayerToBack(std::make_shared<GainLayer::Definition>());
        auto listener = std::make_shared<RecordingListener>();
        definition->addListener(listener);
        // Were the listener held twice, the single addition below would log two events.
        definition->addListener(listener); // kept once
        auto added = std::make_shared<GainLayer::Definition>();

        definition->addLayer(c.index, added);
        EXPECT_EQ(definition->layer(c.position), added) << c.index;
        EXPECT_EQ(listener->events, std::vector<int>{int(c.position)}) << c.index;
        // Two layers from the setup and one from addLayer. The listener joined after the first
        // two, which is why it has a single event.
        EXPECT_EQ(definition->generation(), 3u);
        EXPECT_EQ(added->instrument(), definition);
        EXPECT_EQ(added->mutex(), definition->mutex());
    }
}

TEST(SoundDefinition, NullLayerIsRefused)
{
    KorvTest::TraceCapture capture;
    auto definition = std::make_shared<SoundDefinition>();
    definition->addLayer(0, nullptr);
    EXPECT_TRUE(capture.contains(Trace::Error, "SoundDefinition::addLayer # Null layer definition"));
    // A refused layer must not count as a change, since a raised generation makes sounds rebuild
    // their voices.
    EXPECT_EQ(definition->generation(), 0u);
}

TEST(SoundDefinition, RemoveLayerRaisesTheGenerationAndTellsListeners)
{
    auto definition = std::make_shared<SoundDefinition>();
    std::shared_ptr<LayerDefinition> layers[3];
    for (auto& layer : layers) {
        layer = std::make_shared<GainLayer::Definition>();
        definition->addLayerToBack(layer);
    }
    auto listener = std::make_shared<RecordingListener>();
    definition->addListener(listener);

    definition->removeLayer(layers[1]);
    // The event carries the index the layer had before it was removed: index 1 is logged as -2.
    EXPECT_EQ(listener->events, std::vector<int>{-1 - 1});
    EXPECT_EQ(definition->generation(), 4u);
    EXPECT_EQ(definition->layerDefinitions(), (std::vector<std::shared_ptr<LayerDefinition>>{layers[0], layers[2]}));
    // A removed layer loses its way back to the definition but keeps the shared mutex, so code
    // still holding the layer locks the same object as before.
    EXPECT_EQ(layers[1]->instrument(), nullptr);
    EXPECT_EQ(layers[1]->mutex(), definition->mutex());

    // Removing a layer that is not in the stack changes nothing. The generation goes from 4 to 5
    // through layers[0] alone, and the listener, taken off in between, stays at one event.
    definition->removeLayer(layers[1]); // no longer there
    definition->removeListener(listener);
    definition->removeLayer(layers[0]);
    EXPECT_EQ(listener->events.size(), 1u);
    EXPECT_EQ(definition->generation(), 5u);
}

TEST(SoundDefinition, StreamFormIsReadAndWrittenAtEveryVersion)
{
    for (int version : {1, 2, 3}) {
        StreamForm form;
        form.version = version;
        if (version == 1)
            form.tag = "vesta-instrument";
        const QByteArray bytes = form.bytes();

        auto definition = std::make_shared<SoundDefinition>();
        // Set beforehand to tell a field that was read from one left alone: version 1 carries no
        // expression, so this one must survive the read.
        Expression kept;
        kept.technique = Voicebook::Technique::pizz;
        definition->setExpression(kept);
        auto listener = std::make_shared<RecordingListener>();
        definition->addListener(listener);

        Wirepack::ReadStream stream(bytes);
        // The bare stream form has no version number in its bytes, so the reader has to be told
        // before read is called.
        stream.setApplicationDataVersion(version);
        ASSERT_TRUE(definition->read(stream)) << version;
        EXPECT_TRUE(stream.atEnd());
        EXPECT_STREQ(definition->instrumentId().c_str(), "test-instrument");
        Expression expected = version == 1 ? kept : richExpression();
        if (version == 2)
            expected.tremoloType = Expression::NoTremolo; // the item came with version 3
        EXPECT_EQ(definition->expression(), expected) << version;
        expectTheLayersOfTheStreamForm(*definition);
        // A read counts as one change however many layers it brings, and listeners hear nothing of
        // the layers.
        EXPECT_EQ(definition->generation(), 1u);
        EXPECT_TRUE(listener->events.empty());

        // Written back at the same version, name included, it is the same bytes.
        EXPECT_EQ(written(*definition, version), bytes) << version;
    }
}

TEST(SoundDefinition, VersionZeroStreamGetsTheSoundTagAndAnElevenItemExpression)
{
    auto definition = std::make_shared<SoundDefinition>();
    definition->setInstrumentId(InstrumentDefinitionId("x"));
    definition->addLayerToBack(std::make_shared<GainLayer::Definition>());
    const QByteArray bytes = written(*definition, 0);
    Wirepack::ReadStream stream(bytes);
    QByteArray tag;
    ASSERT_TRUE(stream.readByteArray(tag, 100));
    EXPECT_EQ(tag, "korvale-sound");
    // The tag takes 4 bytes of length and 13 of text, padded to 20. The default expression then
    // fills eleven 4-byte items with zeros, 44 bytes, which puts the id's length at 64. Version 3
    // has a twelfth item and so 48 bytes.
    EXPECT_EQ(bytes.mid(20, 44), QByteArray(44, '\0'));
    EXPECT_EQ(bytes.mid(64, 5), QByteArray("\x01\x00\x00\x00x", 5));
}

TEST(SoundDefinition, FileRoundTripKeepsEverything)
{
    QTemporaryDir dir;
    const QString original = dir.filePath("original.lmb");
    writeBytes(original, StreamForm().fileBytes());

    auto definition = std::make_shared<SoundDefinition>();
    ASSERT_TRUE(definition->readFile(original));
    EXPECT_EQ(definition->generation(), 1u);
    EXPECT_EQ(definition->expression(), richExpression());
    expectTheLayersOfTheStreamForm(*definition);

    const QString copy = dir.filePath("copy.lmb");
    ASSERT_TRUE(definition->writeFile(copy));
    const QByteArray bytes = readBytes(copy);
    EXPECT_EQ(bytes, readBytes(original));
    // The fixed head: magic, version 3, tag, a 48-byte expression, then the id at 108.
    EXPECT_EQ(bytes.mid(4, 29), "lumbrin-instrument-definition");
    // The magic's length and its 29 characters end at 33 and are padded to 36, where the version
    // stands with its low byte first. The tag's text starts at 44 and ends at 57, padded to 60; 48
    // bytes of expression lead to 108. The explicit length in QByteArray is needed because the
    // literal holds zero bytes.
    EXPECT_EQ(bytes.mid(36, 4), QByteArray("\x03\x00\x00\x00", 4));
    EXPECT_EQ(bytes.mid(44, 13), "korvale-sound");
    EXPECT_EQ(bytes.mid(108, 4), QByteArray("\x0f\x00\x00\x00", 4));
    EXPECT_EQ(bytes.mid(112, 15), "test-instrument");
}

TEST(SoundDefinition, OlderFilesAreReadAndWrittenBackAsTheCurrentVersion)
{
    QTemporaryDir dir;
    for (int version : {1, 2}) {
        StreamForm form;
        form.version = version;
        if (version == 1)
            form.tag = "vesta-instrument";
        const QString original = dir.filePath(QStringLiteral("v%1.lmb").arg(version));
        writeBytes(original, form.fileBytes(version));

        auto definition = std::make_shared<SoundDefinition>();
        Expression kept;
        kept.technique = Voicebook::Technique::pizz;
        definition->setExpression(kept);
        ASSERT_TRUE(definition->readFile(original)) << version;
        EXPECT_STREQ(definition->instrumentId().c_str(), "test-instrument");
        Expression expected = version == 1 ? kept : richExpression();
        if (version == 2)
            expected.tremoloType = Expression::NoTremolo;
        EXPECT_EQ(definition->expression(), expected) << version;
        expectTheLayersOfTheStreamForm(*definition);

        const QString copy = dir.filePath(QStringLiteral("v%1-copy.lmb").arg(version));
        ASSERT_TRUE(definition->writeFile(copy)) << version;
        // A default StreamForm is already version 3 with the matching tag, so only the expression
        // has to be carried over. For version 1 that is the one the definition had before the
        // read.
        StreamForm current;
        current.expression = expected;
        EXPECT_EQ(readBytes(copy), current.fileBytes()) << version;
    }
}

TEST(SoundDefinition, FailedReadLeavesTheDefinitionAsItWas)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QList<QPair<Trace::Level, QByteArray>> traces; // empty: nothing traced at all
    };
    // Two valid layers still follow the count, so the count alone is what gets the file refused.
    StreamForm tooManyLayers;
    tooManyLayers.layerCount = 1001;
    // A valid layer comes after the unknown one. The trace with 0 layers shows that reading stops
    // at the unknown type and does not skip to the next.
    StreamForm unregisteredFirst;
    unregisteredFirst.writeLayers = [](Wirepack::WriteStream& stream) {
        stream.writeByteArray("test.Nothing");
        EXPECT_TRUE(GainLayer::Definition().write(stream));
    };
    StreamForm wrongTag;
    wrongTag.tag = "vesta-instrument";
    StreamForm noLayers;
    noLayers.layerCount = 0;
    noLayers.writeLayers = [](Wirepack::WriteStream&) {};
    const QByteArray good = StreamForm().fileBytes();
    // Byte 10 lies inside the text of the magic, which starts at 4, so the length before it stays
    // valid and just the comparison fails.
    QByteArray wrongMagic = good;
    wrongMagic[10] = 'X';

    // The cuts follow the fixed layout: 36 bytes end right before the version number, 80 bytes end
    // within the expression at 60 to 108, and dropping the last 4 bytes breaks the second layer
    // after the first has been read.
    const Case cases[] = {
        {"only the magic", good.left(36), {{Trace::Error, "SoundDefinition::readFile # Invalid data version"}}},
        {"version 4", StreamForm().fileBytes(4), {{Trace::Error, "SoundDefinition::readFile # Invalid data version"}}},
        {"version 0", StreamForm().fileBytes(0), {{Trace::Error, "SoundDefinition::readFile # Invalid data version"}}},
        {"magic off by one character", wrongMagic, {}},
        {"1001 layers", tooManyLayers.fileBytes(), {{Trace::Debug, "Fail in A korvale-sound 1 1 1 1 1001"}}},
        {"tag of another version", wrongTag.fileBytes(), {{Trace::Debug, "Fail in A vesta-instrument 1 0 0 0 0"}}},
        {"no layers", noLayers.fileBytes(),
            {{Trace::Error, "SoundDefinition::read # \"test-instrument\" has no layers"}}},
        {"expression cut short", good.left(80), {{Trace::Error, "SoundDefinition::read # Invalid expression"}}},
        {"unregistered first layer", unregisteredFirst.fileBytes(),
            {{Trace::Error, "LayerDefinition::create2 # No factory object with id \"test.Nothing\""},
                {Trace::Debug, "SoundDefinition::read # Fail in B with 0 layers"}}},
        {"file ends inside the last layer", good.left(good.size() - 4),
            {{Trace::Debug, "SoundDefinition::read # Fail in B with 1 layers"}}},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("case.lmb");
        writeBytes(path, c.bytes);
        auto definition = std::make_shared<SoundDefinition>();
        auto layer = std::make_shared<GainLayer::Definition>();
        definition->addLayerToBack(layer);
        definition->setInstrumentId(InstrumentDefinitionId("kept"));
        // String 4 differs from the 2 stored in the files, so a read that assigned the expression
        // before failing would be noticed.
        Expression kept;
        kept.string = Expression::String(4);
        definition->setExpression(kept);

        // Started after the setup, so that the captured lines come from readFile alone.
        KorvTest::TraceCapture capture;
        EXPECT_FALSE(definition->readFile(path)) << c.name;
        EXPECT_EQ(definition->layerDefinitions(), std::vector<std::shared_ptr<LayerDefinition>>{layer}) << c.name;
        EXPECT_STREQ(definition->instrumentId().c_str(), "kept") << c.name;
        EXPECT_EQ(definition->expression(), kept) << c.name;
        // The one added layer accounts for this; setting the id and the expression does not raise
        // the generation.
        EXPECT_EQ(definition->generation(), 1u) << c.name;
        EXPECT_EQ(layer->instrument(), definition);
        if (c.traces.isEmpty()) {
            EXPECT_TRUE(capture.lines().isEmpty()) << c.name << "\n" << capture.dump().constData();
        }
        for (const auto& [level, text] : c.traces)
            EXPECT_TRUE(capture.contains(level, text)) << c.name << "\n" << capture.dump().constData();
    }

    KorvTest::TraceCapture capture;
    EXPECT_FALSE(std::make_shared<SoundDefinition>()->readFile(dir.filePath("missing.lmb")));
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(SoundDefinition, NegativeLayerCountIsRefusedAndKeepsTheStack)
{
    StreamForm form;
    // The count is stored signed, so a negative one can arrive from a stream. It must be refused
    // before the old stack is replaced.
    form.layerCount = -3;
    form.writeLayers = [](Wirepack::WriteStream&) {};
    const QByteArray bytes = form.bytes();
    Wirepack::ReadStream stream(bytes);
    stream.setApplicationDataVersion(3);
    auto definition = std::make_shared<SoundDefinition>();
    definition->addLayerToBack(std::make_shared<GainLayer::Definition>());
    KorvTest::TraceCapture capture;
    EXPECT_FALSE(definition->read(stream));
    EXPECT_EQ(definition->layerDefinitionCount(), 1u);
    EXPECT_TRUE(capture.contains(Basalt::Trace::Debug, "SoundDefinition::read # Fail in A"))
        << capture.dump().constData();
}

TEST(SoundDefinition, WriteFileFailsWithoutTouchingTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.lmb");
    writeBytes(path, "old contents");

    auto unwritable = std::make_shared<SoundDefinition>();
    unwritable->addLayerToBack(std::make_shared<GainLayer::Definition>());
    // The first layer can be written and the second cannot, so the failure comes partway through
    // the definition. The old file must still be whole at that point.
    unwritable->addLayerToBack(std::make_shared<TestLayers::UnregisteredDefinition>());
    KorvTest::TraceCapture capture;
    EXPECT_FALSE(unwritable->writeFile(path));
    EXPECT_TRUE(capture.contains(Trace::Error, "SoundDefinition::write # Layer 1 of \"\" has no registered type"));
    EXPECT_EQ(readBytes(path), "old contents");

    EXPECT_FALSE(std::make_shared<SoundDefinition>()->writeFile(path));
    EXPECT_TRUE(capture.contains(Trace::Error, "SoundDefinition::write # \"\" has no layers"));
    EXPECT_FALSE(std::make_shared<SoundDefinition>()->writeFile(dir.path())); // a directory
    EXPECT_FALSE(std::make_shared<SoundDefinition>()->writeFile(dir.filePath("no/such/folder/x.lmb")));
    EXPECT_EQ(readBytes(path), "old contents");
}

TEST(SoundDefinition, EnsureInstrumentIdFillsOnlyAnEmptyId)
{
    SoundDefinition definition;
    definition.ensureInstrumentId();
    // QByteArray copies the characters, so the comparison after the second call is against the
    // first id and not against itself.
    const QByteArray id = definition.instrumentId().c_str();
    // The text form of a UUID without braces: 32 hexadecimal digits and 4 hyphens, in lower case.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id.count('-'), 4);
    EXPECT_EQ(id, id.toLower());
    definition.ensureInstrumentId();
    EXPECT_EQ(QByteArray(definition.instrumentId().c_str()), id);
}

TEST(SoundDefinition, DefinitionNotHeldBySharedPointerIsRefusedWithoutThrowing)
{
    KorvTest::TraceCapture capture;
    // Made on the stack on purpose. Layers and sounds need a shared pointer to their definition,
    // and here there is none to give them.
    SoundDefinition definition;
    definition.addLayerToBack(std::make_shared<GainLayer::Definition>());
    EXPECT_EQ(definition.layerDefinitionCount(), 0u);
    EXPECT_EQ(definition.createSound(4), nullptr);
    // One trace for the refused layer and one for the refused sound.
    EXPECT_EQ(capture.count(Trace::Error, "is not held by a shared pointer"), 2);
}

TEST(SoundDefinition, DebugPrintTracesOneLinePerLayer)
{
    auto definition = std::make_shared<SoundDefinition>();
    definition->setInstrumentId(InstrumentDefinitionId("dbg"));
    definition->addLayerToBack(std::make_shared<GainLayer::Definition>());
    definition->addLayerToBack(TestLayers::makePartials({}));
    KorvTest::TraceCapture capture;
    definition->debugPrint();
    // The id is repeated on each layer's line, so two layers give two matches.
    EXPECT_EQ(capture.count(Trace::Info, "SoundDefinition::debugPrint # \"dbg\""), 2);
    EXPECT_TRUE(capture.contains(Trace::Info, "layer [1] TestLayers::PartialsLayer::Definition"));
}
