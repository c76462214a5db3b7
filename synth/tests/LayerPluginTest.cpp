/*
 * Checks how layer types are registered and how a layer's definition is turned into bytes and
 * back. The plugins form one list for the whole process, searched by id or by the class of a
 * definition. Writing puts the id found there in front of the parameters, and create2 goes the
 * other way: it reads the id, has the matching plugin make a definition and lets that read its
 * parameters. The tests share the list and count on its three entries, so a test must not leave
 * another one behind.
 */
#include <ToneforgeTest/PartialsLayer.h>

#include <Toneforge/LayerDefinition.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/SoundDefinition.h>

#include <KorvTest/TraceCapture.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <gtest/gtest.h>

#include <QRecursiveMutex>

using namespace Toneforge;
using Basalt::Trace;
using TestLayers::GainLayer;
using TestLayers::PartialsLayer;

namespace {

// Builds the id as the stream stores it: a length of four bytes, then the characters, filled up to
// a multiple of four. "test.Gain" has 9 characters and takes 4 + 12 = 16 bytes.
QByteArray idBytes(const char* id)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    stream.writeByteArray(QByteArray(id));
    return stream.data();
}

} // namespace

TEST(LayerPlugin, TypesAreListedInRegistrationOrderAndFoundByIdAndByDefinition)
{
    const std::vector<LayerPlugin*> plugins = LayerPlugin::plugins();
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_STREQ(plugins[0]->id().c_str(), "test.Partials");
    EXPECT_EQ(plugins[0]->name(), "Partials");
    EXPECT_STREQ(plugins[1]->id().c_str(), "test.Gain");
    EXPECT_TRUE(plugins[2]->id().isEmpty()); // its id has 40 characters

    EXPECT_EQ(LayerPlugin::find(LayerPluginId("test.Gain")), plugins[1]);
    // An id that is too long is kept as an empty one, so the empty id finds the third plugin here.
    EXPECT_EQ(LayerPlugin::find(LayerPluginId()), plugins[2]);
    EXPECT_EQ(LayerPlugin::find(LayerPluginId("test.None")), nullptr);
    const GainLayer::Definition gain;
    // This search goes by the class of the object, so a definition need not store its id.
    EXPECT_EQ(LayerPlugin::find(&gain), plugins[1]);
    EXPECT_STREQ(gain.type().c_str(), "test.Gain");
    EXPECT_EQ(LayerPlugin::name(&gain), "Gain");
}

TEST(LayerPlugin, SecondRegistrationOfAnIdIsRefused)
{
    KorvTest::TraceCapture capture;
    // Only the id clashes: the class and the name are not those of the first holder. The checks
    // run while this object is still alive, so the count of 3 means it was refused, not added and
    // removed again.
    const LayerPlugin duplicate(
        typeid(GainLayer::Definition), [] { return std::make_shared<GainLayer::Definition>(); }, "test.Partials",
        "Other");
    EXPECT_TRUE(capture.contains(Trace::Error, "LayerPlugin::LayerPlugin # id \"test.Partials\" is already present"));
    EXPECT_EQ(LayerPlugin::plugins().size(), 3u);
    EXPECT_EQ(LayerPlugin::find(LayerPluginId("test.Partials"))->name(), "Partials");
}

TEST(LayerPlugin, UnregisteredClassHasNoIdAndCannotBeWritten)
{
    KorvTest::TraceCapture capture;
    const TestLayers::UnregisteredDefinition definition;
    EXPECT_TRUE(LayerPlugin::id(&definition).isEmpty());
    EXPECT_TRUE(LayerPlugin::name(&definition).isEmpty());
    EXPECT_TRUE(capture.contains(Trace::Error,
        "LayerPlugin::find # Could not find list item for "
        "TestLayers::UnregisteredDefinition (3 items)"));
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    // Without an id nothing may reach the stream. The position of 0 shows that no half-written
    // layer is left in front of whatever the caller writes next.
    EXPECT_FALSE(definition.write(stream));
    EXPECT_EQ(stream.pos(), 0);
}

TEST(LayerDefinition, WrittenLayerIsReadBackWithItsTypeAndParameters)
{
    auto written = TestLayers::makePartials({{1.0f, 0.5f, true}, {2.5f, 0.125f, false}});
    written->finishOnNoteOff = false;
    QByteArray bytes;
    Wirepack::WriteStream out(bytes);
    ASSERT_TRUE(written->write(out));
    const QByteArray data = out.data();
    // The framing: the id as a length and its characters, then the parameters.
    EXPECT_EQ(data.left(20), idBytes("test.Partials"));

    Wirepack::ReadStream in(data);
    const std::shared_ptr<LayerDefinition> read = LayerDefinition::create2(in);
    // create2 returns the base class, so the cast checks that the id led to the right type.
    const auto partials = std::dynamic_pointer_cast<PartialsLayer::Definition>(read);
    ASSERT_TRUE(partials);
    EXPECT_EQ(partials->partials, written->partials);
    EXPECT_FALSE(partials->finishOnNoteOff);
    // Reading must end exactly where writing did, or a layer that followed in the same stream
    // would be read from the wrong place.
    EXPECT_TRUE(in.atEnd());
}

TEST(LayerDefinition, Create2FromAStreamFailsCleanly)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int positionAfter;
        // Traces that must be among those captured. Others may be there too.
        QList<QPair<Trace::Level, QByteArray>> traces;
    };
    QByteArray truncated = idBytes("test.Gain"); // the id without its int32 payload
    // The positions show how far each read came. An unknown type stops after its id, 4 + 12 = 16
    // bytes, with its four payload bytes untouched. An empty id stops after the length, at 4, and
    // an empty stream at 0.
    const Case cases[] = {
        {"unknown type", idBytes("test.Nothing") + QByteArray(4, '\0'), 16,
            {{Trace::Error, "LayerDefinition::create2 # No factory object with id \"test.Nothing\""},
                {Trace::Debug, "LayerDefinition::create2 # Could not create [test.Nothing]"}}},
        {"empty id", QByteArray(8, '\0'), 4, {{Trace::Debug, "LayerDefinition::create2 # start failed [] 1"}}},
        {"no id at all", QByteArray(), 0, {{Trace::Debug, "LayerDefinition::create2 # start failed [] 0"}}},
        {"missing parameters", truncated, 16,
            {{Trace::Debug, "LayerDefinition::create2 # Could not read [test.Gain]"}}},
    };
    for (const Case& c : cases) {
        KorvTest::TraceCapture capture;
        Wirepack::ReadStream stream(c.bytes);
        EXPECT_EQ(LayerDefinition::create2(stream), nullptr) << c.name;
        EXPECT_EQ(stream.pos(), c.positionAfter) << c.name;
        for (const auto& [level, text] : c.traces)
            EXPECT_TRUE(capture.contains(level, text)) << c.name << "\n" << capture.dump().constData();
    }
}

TEST(LayerDefinition, ReadRefusesAnotherTypesId)
{
    KorvTest::TraceCapture capture;
    // Payload bytes follow the id, so the refusal comes from the id and not from the end of the
    // data.
    const QByteArray bytes = idBytes("test.Gain") + QByteArray(4, '\x05');
    Wirepack::ReadStream stream(bytes);
    PartialsLayer::Definition partials;
    EXPECT_FALSE(partials.read(stream));
    EXPECT_TRUE(capture.contains(Trace::Debug, "LayerDefinition::read # Incorrect id for test.Partials"));
    EXPECT_EQ(stream.pos(), 16); // no parameters read
    // The single partial of a default definition is still there: a refused read leaves the
    // parameters alone.
    EXPECT_EQ(partials.partials.size(), 1u);
}

TEST(LayerDefinition, Create2ByIdMakesADefaultDefinition)
{
    EXPECT_TRUE(std::dynamic_pointer_cast<GainLayer::Definition>(LayerDefinition::create2(LayerPluginId("test.Gain"))));
    KorvTest::TraceCapture capture;
    EXPECT_EQ(LayerDefinition::create2(LayerPluginId("test.Nothing")), nullptr);
    EXPECT_TRUE(
        capture.contains(Trace::Error, "LayerDefinition::create2 # No factory object with id \"test.Nothing\""));
}

TEST(LayerDefinition, CopySharesMutexAndOwner)
{
    auto owner = std::make_shared<SoundDefinition>();
    auto original = std::make_shared<GainLayer::Definition>();
    // Joining the stack gives the layer its owner and the owner's mutex, which the copy is then
    // expected to share.
    owner->addLayerToBack(original);
    auto copy = std::make_shared<GainLayer::Definition>(*original);
    EXPECT_EQ(copy->mutex(), owner->mutex());
    EXPECT_EQ(copy->instrument(), owner);
    // The copy is an object with an identity of its own, although it points to the same owner.
    EXPECT_NE(copy->shared_from_this(), original->shared_from_this());
    EXPECT_EQ(owner->layerDefinitionCount(), 1u); // a copy does not join the stack

    GainLayer::Definition assigned;
    assigned = *original;
    EXPECT_EQ(assigned.mutex(), owner->mutex());
}

TEST(LayerDefinition, BaseClassMakesNoLayer)
{
    // Overrides just the two parameter functions, so that createLayer is the one of the base
    // class.
    class Bare : public LayerDefinition
    {
    protected:
        void writeParameters(Wirepack::WriteStream&) const override { }
        bool readParameters(Wirepack::ReadStream&) override { return true; }
    };
    KorvTest::TraceCapture capture;
    Bare bare;
    EXPECT_EQ(bare.createLayer(), nullptr);
    // Fatal is only the level of the trace here: the call returns null and the program goes on.
    EXPECT_TRUE(capture.contains(Trace::Fatal, "LayerDefinition::createLayer # must be overridden"));
}
