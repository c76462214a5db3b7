/*
 * Checks eight kinds of sound layer through their public interface: registration, storage in an
 * instrument file, refusal of malformed bytes, locking, and playback without memory allocation.
 * Most tests draw on oneOfEachType(), which builds a filled definition of each kind; several of
 * them pick layers out of it by position, so its order matters. The table from hostilePayloads()
 * is used twice, once against a single definition and once through a whole file. The table from
 * lockCases() drives a test with two threads, in which one holds the mutex of the sound definition
 * while the other runs the operation. The last test plays the full stack through one voice and
 * counts allocations.
 */
#include "LayerTestSupport.h"

#include <Timbrekit/ADSRDynamics.h>
#include <Timbrekit/Equalizer.h>
#include <Timbrekit/HarmonicOvertones.h>
#include <Timbrekit/OvertoneAmplitudeRandomizer.h>
#include <Timbrekit/OvertoneDynamics.h>
#include <Timbrekit/OvertoneMemory.h>
#include <Timbrekit/OvertoneStretcher.h>
#include <Timbrekit/SilenceFrequencyBands.h>

#include <Toneforge/Context.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <KorvTest/AllocationCounter.h>
#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QRecursiveMutex>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <typeindex>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Mapping = Tonemath::Math::Mapping1D<float>;
using Timbrekit::ADSRDynamics;
using Timbrekit::Equalizer;
using Timbrekit::HarmonicOvertones;
using Timbrekit::OvertoneAmplitudeRandomizer;
using Timbrekit::OvertoneDynamics;
using Timbrekit::OvertoneMemory;
using Timbrekit::OvertoneStretcher;
using Timbrekit::SilenceFrequencyBands;
using Toneforge::LayerDefinition;
using Toneforge::LayerPlugin;
using Toneforge::LayerPluginId;
using Toneforge::SoundDefinition;

namespace {

// What the registry is expected to report for one layer type. The rows are matched by index with
// the plugins found, so the place of a row is itself part of the expectation.
struct RegisteredType
{
    const char* id;
    const char* name;
    // A std::type_index rather than a std::type_info reference, because it can be copied and
    // compared with ==.
    std::type_index definitionType;
};

// The registry's order, which the instrument editor and stored instruments see.
const RegisteredType registeredTypes[] = {
    {"core.ADSRDynamics", "ADSR Dynamics", typeid(ADSRDynamics::Definition)},
    {"core.Equalizer", "Equalizer", typeid(Equalizer::Definition)},
    {"core.HarmonicOvertones", "Harmonic Overtones", typeid(HarmonicOvertones::Definition)},
    {"core.OvertoneAmplitudeRandomizer", "Overtone Amplitude Randomizer",
        typeid(OvertoneAmplitudeRandomizer::Definition)},
    {"core.OvertoneDynamics", "Overtone dynamics", typeid(OvertoneDynamics::Definition)},
    {"core.OvertoneMemory", "Overtone memory (debug use only)", typeid(OvertoneMemory::Definition)},
    {"core.OvertoneStretcher", "Overtone Stretcher", typeid(OvertoneStretcher::Definition)},
    {"core.SilenceFrequencyBands", "Silence Frequency Bands", typeid(SilenceFrequencyBands::Definition)},
};

// The plugins are filtered by the prefix "core." before they are compared, so a plugin registered
// under another prefix does not shift the indices. The expected ids happen to be in alphabetical
// order, but the test compares with the table and not with a sorting rule.
TEST(LayerTypes, RegisterInTheirOrderWhenTheLibraryLoads)
{
    std::vector<LayerPlugin*> core;
    for (LayerPlugin* plugin : LayerPlugin::plugins()) {
        if (QByteArray(plugin->id().c_str()).startsWith("core."))
            core.push_back(plugin);
    }
    // This has to stop the test, since the loop below indexes registeredTypes with the position in
    // core and a ninth plugin would read past the end of the array.
    ASSERT_EQ(core.size(), std::size(registeredTypes));
    for (size_t i = 0; i < core.size(); ++i) {
        const RegisteredType& expected = registeredTypes[i];
        EXPECT_STREQ(core[i]->id().c_str(), expected.id);
        EXPECT_EQ(core[i]->name(), QString::fromLatin1(expected.name));
        EXPECT_EQ(std::type_index(core[i]->definitionType()), expected.definitionType) << expected.id;
    }
}

// Creates each type from its id alone, as a reader of stored instruments must, and follows the
// link from layer to definition through the reference count of the shared pointer.
TEST(LayerTypes, FactoriesMakeDefinitionsWhoseLayersShareThem)
{
    for (const RegisteredType& type : registeredTypes) {
        std::shared_ptr<LayerDefinition> definition = LayerDefinition::create2(LayerPluginId(type.id));
        ASSERT_TRUE(definition) << type.id;
        const LayerDefinition& made = *definition; // typeid of a reference, not of a call
        EXPECT_EQ(std::type_index(typeid(made)), type.definitionType) << type.id;
        EXPECT_STREQ(definition->type().c_str(), type.id);
        EXPECT_EQ(LayerPlugin::name(definition.get()), QString::fromLatin1(type.name));
        // Taken before the layer exists, so that a difference afterwards comes from the layer. A
        // layer that holds its definition raises a count of 1 to 2; one without a link leaves it
        // at 1.
        const long owners = definition.use_count();
        std::shared_ptr<Toneforge::Layer> layer = definition->createLayer();
        ASSERT_TRUE(layer) << type.id;
        // The diagnostic memory layer alone keeps no link to its definition.
        const bool shares = type.definitionType != std::type_index(typeid(OvertoneMemory::Definition));
        EXPECT_EQ(definition.use_count(), owners + (shares ? 1 : 0)) << type.id;
    }
}

// A stop band that is ready for use, with note index 1 attached. The lock case for
// touchBandsByNoteIndex passes the same index, so the two numbers belong together.
SilenceFrequencyBands::StopBand bandAt440()
{
    SilenceFrequencyBands::StopBand band;
    band.createAroundFrequency(440.0f, 1.02f);
    band.addNoteIndex(1);
    return band;
}

// One layer of each type, with parameters that differ from the defaults.
std::vector<std::shared_ptr<LayerDefinition>> oneOfEachType()
{
    // The position of a definition in the returned list is fixed by the return statement at the
    // end and not by the order of construction here.
    auto envelope = std::make_shared<ADSRDynamics::Definition>();
    envelope->createADSR(60.0f, 0.3f, 50.0f, 0.1f, 900.0f, 0.07f, 100.0f);
    auto equalizer = std::make_shared<Equalizer::Definition>();
    equalizer->setMapping({{100.0f, 1.0f}, {1000.0f, 0.25f}});
    auto harmonics = std::make_shared<HarmonicOvertones::Definition>();
    harmonics->createHarmonicSeries(5, 0.1f, 0.03f, true);
    harmonics->pitchChange(4, 1.01f);
    auto stretcher = std::make_shared<OvertoneStretcher::Definition>();
    stretcher->setWeightMapping({{100.0f, 1.0f}, {1000.0f, 0.0f}});
    stretcher->setStretchMapping({{0.0f, 1.0f}, {20.0f, 1.02f}, {40.0f, 1.03f}});
    auto randomizer = std::make_shared<OvertoneAmplitudeRandomizer::Definition>();
    randomizer->setRange(0.25f);
    randomizer->setRate(4.0f);
    auto dynamics = std::make_shared<OvertoneDynamics::Definition>();
    // A reference into the definition, not a copy: what is set through mf below ends up in
    // dynamics. Note number 69 is the A4 that the playback test at the end plays.
    OvertoneDynamics::NoteAmplitudes& mf
        = dynamics->amplitudesByPitch(Toneforge::NoteNumber(69)).amplitudesByVolume(4u);
    // The size comes first, because the setters below address keypoints 0 and 1 and overtones 0 to
    // 2, which must exist by then.
    mf.resize(2, 3);
    mf.setKeypointDuration(0, 0.05f);
    mf.setKeypointDuration(1, 0.5f);
    // Gives every cell its own place in a falling pattern: overtone 0 gets 0.5 and 0.25, overtone
    // 1 gets 0.25 and 0.125. Swapping the keypoint and overtone indices would therefore change the
    // written bytes.
    for (unsigned overtone = 0; overtone < 3; ++overtone) {
        mf.setAmplitude(0, overtone, 0.5f / float(overtone + 1));
        mf.setAmplitude(1, overtone, 0.25f / float(overtone + 1));
    }
    auto memory = std::make_shared<OvertoneMemory::Definition>();
    auto silence = std::make_shared<SilenceFrequencyBands::Definition>();
    // Deliberately not 3, the value that KeepsTheParametersOfEveryType expects after reading. With
    // 3 here, that test could not tell a stored timeout from one that was left out.
    silence->setTimeout(5);
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and so
    // cannot be used in a function that returns one.
    EXPECT_TRUE(silence->addStopBand(bandAt440()));
    // Tests rely on these positions: 3 is the envelope, 5 the overtone dynamics and 7 the silence
    // bands. Append new types at the end, or adjust the calls to layer() that use these numbers.
    return {harmonics, stretcher, equalizer, envelope, randomizer, dynamics, memory, silence};
}

// GoogleTest builds a new fixture object for each test, so each one gets a directory of its own,
// which QTemporaryDir removes again when the fixture is destroyed.
class InstrumentFile : public ::testing::Test
{
protected:
    QString path() const { return m_directory.filePath(QStringLiteral("instrument.lmb")); }
    // Replaces the file at path() with the given bytes. A failing ASSERT in here leaves this
    // function but not the test that called it, which then goes on and fails at its own readFile.
    // The file is flushed and closed when the QFile goes out of scope, so it is complete by the
    // time store returns.
    void store(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

private:
    QTemporaryDir m_directory;
};

// Writes all eight layers into one file, reads them into an empty definition and compares the two.
// The comparison is made on the bytes that each layer writes, so a parameter that is left out of
// the stream goes unnoticed there; the checks after the loop look at the objects themselves.
TEST_F(InstrumentFile, KeepsTheParametersOfEveryType)
{
    auto stored = std::make_shared<SoundDefinition>();
    for (const std::shared_ptr<LayerDefinition>& layer : oneOfEachType())
        stored->addLayerToBack(layer);
    ASSERT_TRUE(stored->writeFile(path()));

    auto read = std::make_shared<SoundDefinition>();
    ASSERT_TRUE(read->readFile(path()));
    ASSERT_EQ(read->layerDefinitionCount(), stored->layerDefinitionCount());
    for (size_t i = 0; i < stored->layerDefinitionCount(); ++i) {
        const std::shared_ptr<LayerDefinition> original = stored->layer(i);
        const std::shared_ptr<LayerDefinition> back = read->layer(i);
        const LayerDefinition& backLayer = *back;
        const LayerDefinition& originalLayer = *original;
        // Stops the test on a mismatch, which also keeps the cast to the envelope type further
        // down from giving a null pointer.
        ASSERT_EQ(std::type_index(typeid(backLayer)), std::type_index(typeid(originalLayer))) << i;
        EXPECT_EQ(LayerTest::written(*back), LayerTest::written(*original)) << original->type().c_str();
        // A layer that was read must share the mutex of the definition that now owns it, as one
        // added by hand does. Otherwise an editor and the audio side would lock different things.
        EXPECT_EQ(back->mutex(), read->mutex());
    }
    auto envelope = std::dynamic_pointer_cast<ADSRDynamics::Definition>(read->layer(3));
    auto original = std::dynamic_pointer_cast<ADSRDynamics::Definition>(stored->layer(3));
    EXPECT_EQ(envelope->points(), original->points());

    // The bands are made at run time: nothing of them is stored.
    for (const char* id : {"core.OvertoneMemory", "core.SilenceFrequencyBands"}) {
        for (size_t i = 0; i < read->layerDefinitionCount(); ++i) {
            if (std::strcmp(read->layer(i)->type().c_str(), id) == 0) {
                // The expected frame has an empty payload, so the id is there but no parameter
                // follows it.
                EXPECT_EQ(LayerTest::written(*read->layer(i)), LayerTest::layerFrame(id, {})) << id;
            }
        }
    }
    // The stored layer had one band and a timeout of 5. After reading there are no bands and the
    // timeout is 3, which shows that neither of them travelled through the file.
    auto silence = std::dynamic_pointer_cast<SilenceFrequencyBands::Definition>(read->layer(7));
    ASSERT_TRUE(silence);
    EXPECT_EQ(silence->stopBandCount(), 0u);
    EXPECT_EQ(silence->timeout(), 3);
}

// One malformed payload: the layer type it is meant for, the bytes that go inside the layer's
// frame, and the text to be found among the error traces. The text names the check that must
// refuse the payload, so a row does not pass merely because some other check failed first.
struct HostilePayload
{
    const char* name;
    const char* id;
    QByteArray payload;
    const char* trace;
};

// A dynamics payload of the version whose first record is given and whose other 1023 are empty.
QByteArray dynamicsPayload(qint32 version, const std::vector<LayerTest::Item>& firstRecord)
{
    std::vector<LayerTest::Item> payload{version};
    payload.insert(payload.end(), firstRecord.begin(), firstRecord.end());
    // Starts at 1 because the caller supplies record 0. The first integer runs from 0 to 7 and
    // starts over, so record 9 begins with 1 again.
    for (int record = 1; record < 1024; ++record)
        payload.insert(payload.end(), {qint32(record % 8), qint32(0), qint32(0)});
    return LayerTest::items(payload);
}

// Every row breaks one rule: a count that is missing, negative, above its limit or larger than the
// bytes allow, a value that is not finite or is out of bounds, or a wrong version.
std::vector<HostilePayload> hostilePayloads()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    using LayerTest::items;
    // All 10001 points of 8 bytes are really there, so the count can be refused for exceeding the
    // limit alone and not for lack of bytes. The overtones below do the same with 12 bytes each,
    // for two floats and an integer.
    QByteArray manyPoints = items({qint32(10001)});
    manyPoints.append(QByteArray(10001 * 8, '\0'));
    QByteArray manyOvertones = items({qint32(10001)});
    manyOvertones.append(QByteArray(10001 * 12, '\0'));
    // Some rows need a second look. A missing count is reported as 0. The count of 2 in "envelope
    // cut inside a point" needs 16 bytes, but 12 follow. A value such as 3.0e38 is a valid finite
    // float, so a test for finiteness alone would let it through. The size 100000 x 10000 stays
    // below both counts that are refused as too large, yet it asks for 1,000,000,000 amplitudes
    // with 4 bytes left, so it has to be compared with the remaining bytes before memory is
    // reserved.
    return {
        {"envelope without count", "core.ADSRDynamics", {}, "Invalid control point count 0"},
        {"envelope above the limit", "core.ADSRDynamics", manyPoints, "Invalid control point count 10001"},
        {"envelope of negative count", "core.ADSRDynamics", items({qint32(-1), 1.0f, 1.0f}),
            "Invalid control point count -1"},
        {"envelope longer than its bytes", "core.ADSRDynamics", items({qint32(1000000), 1.0f, 1.0f}),
            "Invalid control point count 1000000"},
        {"envelope cut inside a point", "core.ADSRDynamics", items({qint32(2), 10.0f, 1.0f, 10.0f}),
            "Invalid control point count 2"},
        {"envelope level not a number", "core.ADSRDynamics", items({qint32(1), 10.0f, nan}), "Not a finite number"},
        {"overtones above the limit", "core.HarmonicOvertones", manyOvertones, "Invalid overtone count 10001"},
        {"overtones of negative count", "core.HarmonicOvertones", items({qint32(-5)}), "Invalid overtone count -5"},
        {"overtones cut inside an overtone", "core.HarmonicOvertones", items({qint32(1), 1.0f, 1.0f}),
            "Invalid overtone count 1"},
        {"overtone amplitude near the float maximum", "core.HarmonicOvertones",
            items({qint32(1), 1.0f, 3.0e38f, qint32(1)}), "Not a finite number within"},
        {"envelope level beyond the bound", "core.ADSRDynamics", items({qint32(1), 10.0f, -2.0e6f}),
            "Not a finite number within"},
        {"randomizer range beyond the bound", "core.OvertoneAmplitudeRandomizer", items({1.5e6f, 1.0f}),
            "Not a finite number within"},
        {"curve gain near the float maximum", "core.Equalizer", items({qint32(1), 100.0f, 3.0e38f}),
            "Point 0 is not finite or beyond"},
        {"dynamics amplitude beyond the bound", "core.OvertoneDynamics",
            dynamicsPayload(1, {qint32(0), qint32(1), qint32(1), 0.1f, 2.0e6f}), "Not a finite number within"},
        {"overtone multiple infinite", "core.HarmonicOvertones", items({qint32(1), infinity, 1.0f, qint32(1)}),
            "Not a finite number"},
        {"curve longer than its bytes", "core.Equalizer", items({qint32(2), 100.0f, 1.0f}), "Invalid point count 2"},
        {"curve gain not a number", "core.Equalizer", items({qint32(1), 100.0f, nan}), "Point 0 is not finite"},
        {"weight curve broken", "core.OvertoneStretcher", items({qint32(-2), qint32(0)}), "Invalid point count -2"},
        {"stretch curve missing", "core.OvertoneStretcher", items({qint32(0)}), "Invalid point count 0"},
        {"stretch curve cut", "core.OvertoneStretcher", items({qint32(0), qint32(1), 0.0f}), "Invalid point count 1"},
        {"randomizer without rate", "core.OvertoneAmplitudeRandomizer", items({0.1f}), "Could not read range and rate"},
        {"randomizer rate infinite", "core.OvertoneAmplitudeRandomizer", items({0.1f, infinity}),
            "Not a finite number"},
        {"dynamics without version", "core.OvertoneDynamics", {}, "Invalid version 0"},
        {"dynamics of another version", "core.OvertoneDynamics", dynamicsPayload(2, {}), "Invalid version 2"},
        {"dynamics keypoints above the limit", "core.OvertoneDynamics",
            dynamicsPayload(1, {qint32(0), qint32(100001), qint32(0)}), "Invalid size 100001 x 0"},
        {"dynamics overtones above the limit", "core.OvertoneDynamics",
            dynamicsPayload(1, {qint32(0), qint32(0), qint32(10001)}), "Invalid size 0 x 10001"},
        {"dynamics record beyond its bytes", "core.OvertoneDynamics",
            items({qint32(1), qint32(0), qint32(100000), qint32(10000), 1.0f}), "Invalid size 100000 x 10000"},
        {"dynamics record cut", "core.OvertoneDynamics", items({qint32(1), qint32(0), qint32(1), qint32(1), 0.1f}),
            "Invalid size 1 x 1"},
        {"dynamics amplitude not a number", "core.OvertoneDynamics",
            dynamicsPayload(1, {qint32(0), qint32(1), qint32(1), 0.1f, nan}), "Not a finite number"},
        {"dynamics pitch cut", "core.OvertoneDynamics", items({qint32(1), qint32(0), qint32(0), qint32(0)}),
            "Could not read the amplitudes"},
    };
}

// Reads every payload into a definition that already holds other parameters. A reader that stored
// values as it went along would leave a mixture behind, which the comparison of the written bytes
// before and after reveals.
TEST(LayerTypes, HostilePayloadFailsAndLeavesTheDefinitionAsItWas)
{
    for (const HostilePayload& c : hostilePayloads()) {
        for (const std::shared_ptr<LayerDefinition>& definition : oneOfEachType()) {
            // oneOfEachType() is built anew for each payload, and the type that the payload
            // addresses is picked out by its id.
            if (std::strcmp(definition->type().c_str(), c.id) != 0)
                continue;
            const QByteArray before = LayerTest::written(*definition);
            const QByteArray frame = LayerTest::layerFrame(c.id, c.payload);
            TraceCapture traces;
            Wirepack::ReadStream stream(frame);
            EXPECT_FALSE(definition->read(stream)) << c.name;
            EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << c.name << "\n" << traces.dump().constData();
            EXPECT_EQ(LayerTest::written(*definition), before) << c.name;
        }
    }
}

// The same payloads, this time as a layer in an instrument file. One bad layer must make the whole
// read fail and leave the sound definition with the layer it had before.
TEST_F(InstrumentFile, HostilePayloadFailsTheWholeRead)
{
    for (const HostilePayload& c : hostilePayloads()) {
        store(LayerTest::instrumentFile(LayerTest::layerFrame(c.id, c.payload)));
        auto definition = std::make_shared<SoundDefinition>();
        auto kept = std::make_shared<Equalizer::Definition>();
        definition->addLayerToBack(kept);
        TraceCapture traces;
        EXPECT_FALSE(definition->readFile(path())) << c.name;
        EXPECT_TRUE(traces.contains(Trace::Error, c.trace)) << c.name << "\n" << traces.dump().constData();
        // Compares pointers, so the same object must still be there and not an equal copy of it.
        EXPECT_EQ(definition->layer(0), kept) << c.name;
        EXPECT_EQ(definition->layerDefinitionCount(), 1u) << c.name;
    }
}

// Builds the file from its parts instead of using writeFile. If writing and reading changed the
// format in the same way, a round trip would still pass, while this test would fail.
TEST_F(InstrumentFile, ReadsALayerWrittenByHand)
{
    store(LayerTest::instrumentFile(
        LayerTest::layerFrame("core.Equalizer", LayerTest::items({qint32(1), 1000.0f, 0.5f}))));
    auto definition = std::make_shared<SoundDefinition>();
    ASSERT_TRUE(definition->readFile(path()));
    auto equalizer = std::dynamic_pointer_cast<Equalizer::Definition>(definition->layer(0));
    ASSERT_TRUE(equalizer);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(equalizer->mapping(), (Mapping{{1000.0f, 0.5f}}));
}

// A definition has no mutex until it is added to a sound definition, so writing and reading must
// cope with a null one. Being at the end of the stream afterwards shows that read consumes exactly
// what write produced.
TEST(LayerTypes, DefinitionOutsideASoundDefinitionWorksWithoutMutex)
{
    for (const std::shared_ptr<LayerDefinition>& definition : oneOfEachType()) {
        EXPECT_FALSE(definition->mutex()) << definition->type().c_str();
        const QByteArray frame = LayerTest::written(*definition);
        Wirepack::ReadStream stream(frame);
        EXPECT_TRUE(definition->read(stream)) << definition->type().c_str();
        EXPECT_TRUE(stream.atEnd()) << definition->type().c_str();
    }
}

// Whether an operation waits for the shared mutex while another thread holds it.
struct LockCase
{
    const char* name;
    // A factory and not a finished object, so each case starts from a fresh definition that no
    // sound owns yet. The set-up done in it therefore happens before there is a mutex to wait for.
    std::function<std::shared_ptr<LayerDefinition>()> make;
    std::function<void(LayerDefinition&)> operation;
    // True if the operation must wait, false if it must finish while another thread holds the
    // mutex. Both are checked.
    bool locks;
};

// Adapts an operation on a concrete definition to the common signature of the table. The type has
// to be spelled out at the call, since it cannot be deduced from a lambda. If a row pairs it with
// a factory of another type, the cast to a reference throws std::bad_cast.
template <class Definition>
std::function<void(LayerDefinition&)> on(std::function<void(Definition&)> operation)
{
    return [operation](LayerDefinition& definition) { operation(dynamic_cast<Definition&>(definition)); };
}

// A plain function, so that make<Envelope> can stand in the table as the factory for a definition
// in its default state.
template <class Definition>
std::shared_ptr<LayerDefinition> make()
{
    return std::make_shared<Definition>();
}

// Takes the base class and so fits the table without on<>. The bytes are thrown away, as the cases
// that use it are about waiting and not about content.
void writeIt(LayerDefinition& definition)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes);
    EXPECT_TRUE(definition.write(stream));
}

std::vector<LockCase> lockCases()
{
    using Envelope = ADSRDynamics::Definition;
    using Harmonics = HarmonicOvertones::Definition;
    using Stretch = OvertoneStretcher::Definition;
    using Curve = Equalizer::Definition;
    // For the cases that change or read a point by its index: a default envelope is not relied on
    // to have any.
    auto envelope = [] {
        auto definition = std::make_shared<Envelope>();
        definition->createADSR(10.0f, 1.0f, 10.0f, 0.5f, 10.0f, 0.5f, 10.0f);
        return definition;
    };
    auto harmonics = [] {
        auto definition = std::make_shared<Harmonics>();
        definition->createHarmonicSeries(3, 1.0f, 1.0f, true);
        return definition;
    };
    using Random = OvertoneAmplitudeRandomizer::Definition;
    using Dynamics = OvertoneDynamics::Definition;
    using Memory = OvertoneMemory::Definition;
    using Silence = SilenceFrequencyBands::Definition;
    // The operations on existing bands get one to work on, so that they do not pass or fail on an
    // empty list.
    auto withABand = [] {
        auto definition = std::make_shared<Silence>();
        EXPECT_TRUE(definition->addStopBand(bandAt440()));
        return definition;
    };
    // Creates the layer and updates it within the one operation, both on the second thread. A row
    // marked false thus states that neither step waits for the mutex.
    auto updateALayer = [](LayerDefinition& d) {
        Toneforge::Voice voice;
        voice.setOvertoneCount(2);
        d.createLayer()->update(voice, Toneforge::Context());
    };
    // The rows with false are requirements as much as the others. Adding a lock to the equalizer's
    // calculateGain or to the randomizer's layer update would make its case fail. Anyone who
    // changes the locking of an operation has to change its row as well.
    return {
        {"ADSR createADSR", make<Envelope>, on<Envelope>([](auto& d) { d.createADSR(1, 1, 1, 1, 1, 1, 1); }), true},
        {"ADSR addControlPoint", envelope, on<Envelope>([](auto& d) { d.addControlPoint(5.0f, 1.0f); }), true},
        {"ADSR erasePoint", envelope, on<Envelope>([](auto& d) { d.erasePoint(0); }), true},
        {"ADSR updateControlPoint", envelope, on<Envelope>([](auto& d) { d.updateControlPoint(0, 1, 1); }), true},
        {"ADSR setSampleRate", envelope, on<Envelope>([](auto& d) { d.setSampleRate(22050.0f); }), true},
        {"ADSR writeParameters", envelope, writeIt, true},
        {"ADSR pointTimeMS", envelope, on<Envelope>([](auto& d) { d.pointTimeMS(2); }), false},
        {"harmonics createHarmonicSeries", make<Harmonics>,
            on<Harmonics>([](auto& d) { d.createHarmonicSeries(3, 1, 1, true); }), true},
        {"harmonics applyWizardParameters", make<Harmonics>, on<Harmonics>([](auto& d) { d.applyWizardParameters(); }),
            true},
        {"harmonics pitchChange", harmonics, on<Harmonics>([](auto& d) { d.pitchChange(1, 2.0f); }), true},
        {"harmonics volumeChange", harmonics, on<Harmonics>([](auto& d) { d.volumeChange(1, 2.0f); }), true},
        {"harmonics volumeSet", harmonics, on<Harmonics>([](auto& d) { d.volumeSet(1, 2.0f); }), true},
        {"harmonics writeParameters", harmonics, writeIt, true},
        {"harmonics layer update", harmonics, updateALayer, true},
        {"stretcher calculateStretchFactor", make<Stretch>,
            on<Stretch>([](auto& d) { d.calculateStretchFactor(100.0f, 1); }), true},
        {"stretcher setStretchMapping", make<Stretch>, on<Stretch>([](auto& d) { d.setStretchMapping({}); }), true},
        {"stretcher writeParameters", make<Stretch>, writeIt, true},
        {"equalizer setMapping", make<Curve>, on<Curve>([](auto& d) {
             d.setMapping({{1.0f, 1.0f}});
         }),
            true},
        {"equalizer calculateGain", make<Curve>, on<Curve>([](auto& d) { d.calculateGain(100.0f); }), false},
        {"equalizer writeParameters", make<Curve>, writeIt, false},
        {"randomizer setRate", make<Random>, on<Random>([](auto& d) { d.setRate(3.0f); }), true},
        {"randomizer writeParameters", make<Random>, writeIt, true},
        {"randomizer layer update", make<Random>, updateALayer, false},
        {"dynamics writeParameters", make<Dynamics>, writeIt, false},
        {"memory writeParameters", make<Memory>, writeIt, false},
        {"silence addStopBand", make<Silence>, on<Silence>([](auto& d) { EXPECT_TRUE(d.addStopBand(bandAt440())); }),
            true},
        {"silence touchBandsByNoteIndex", withABand, on<Silence>([](auto& d) { d.touchBandsByNoteIndex(1); }), true},
        {"silence timeStep", withABand, on<Silence>([](auto& d) { d.timeStep(); }), true},
        {"silence removeIdleBands", withABand, on<Silence>([](auto& d) { d.removeIdleBands(0); }), true},
        {"silence clearAllStopBands", withABand, on<Silence>([](auto& d) { d.clearAllStopBands(); }), true},
        {"silence pushStatusToRangeHistory", withABand, on<Silence>([](auto& d) { d.pushStatusToRangeHistory(1.0); }),
            true},
        {"silence layer update", withABand, updateALayer, true},
        {"silence setTimeout", withABand, on<Silence>([](auto& d) { d.setTimeout(4); }), false},
        {"silence stopBandCount", withABand, on<Silence>([](auto& d) { d.stopBandCount(); }), false},
    };
}

// The test thread holds the mutex and a second thread runs the operation. It cannot be done on one
// thread, because a recursive mutex lets its owner in again without waiting.
TEST(LayerTypes, ParameterOperationsTakeTheSharedMutex)
{
    using namespace std::chrono_literals;
    for (const LockCase& c : lockCases()) {
        auto sound = std::make_shared<SoundDefinition>();
        std::shared_ptr<LayerDefinition> definition = c.make();
        // Must come before the operation starts, as this is what connects the definition with the
        // mutex that is locked below.
        sound->addLayerToBack(definition);
        std::atomic<bool> done{false};
        sound->mutex()->lock();
        // The lambda refers to local variables of this loop pass, so the thread has to be joined
        // before the pass ends. For the same reason the checks up to the join are EXPECT: an
        // ASSERT would leave the function with the thread still joinable, and its destructor would
        // then terminate the program.
        std::thread editor([&] {
            c.operation(*definition);
            done = true;
        });
        if (c.locks) {
            // A missing lock shows as an operation that ends while the mutex is held elsewhere.
            std::this_thread::sleep_for(20ms);
            EXPECT_FALSE(done) << c.name << " ran without the mutex";
        } else {
            // Returns as soon as the operation is done, and gives up after 5000 waits of 1 ms, at
            // least five seconds. The long limit costs time on failure only and allows for a busy
            // machine.
            for (int wait = 0; wait < 5000 && !done; ++wait)
                std::this_thread::sleep_for(1ms);
            EXPECT_TRUE(done) << c.name << " waited for the mutex";
        }
        // Has to precede the join, since a waiting operation could otherwise not finish and both
        // threads would block for good.
        sound->mutex()->unlock();
        editor.join();
        EXPECT_TRUE(done) << c.name;
    }
}

} // namespace

// Once a voice has played a note, its layers have the room they need: the next notes, with all
// eight types in the stack, allocate nothing on the audio thread.
TEST(LayerTypes, AVoiceThatHasPlayedPlaysTheNextNoteWithoutAllocating)
{
    if (!KorvTest::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are counted in the sanitizer build only";
    auto definition = std::make_shared<SoundDefinition>();
    for (const std::shared_ptr<LayerDefinition>& layer : oneOfEachType())
        definition->addLayerToBack(layer);
    // The recorded dynamics need both levels around the velocity.
    OvertoneDynamics::PitchAmplitudes& a4
        = std::dynamic_pointer_cast<OvertoneDynamics::Definition>(definition->layer(5))
              ->amplitudesByPitch(Toneforge::NoteNumber(69));
    // Level 5 takes over what oneOfEachType() filled in for level 4.
    a4.amplitudesByVolume(5u) = a4.amplitudesByVolume(4u);
    // A single voice, so the second and third notes have to use the one that the first note has
    // warmed up.
    std::shared_ptr<Toneforge::Sound> sound = definition->createSound(1);
    const Toneforge::Context context;
    sound->prepareForOperation(context);
    // Plays one note from start to end and returns the number of allocations made on the way. The
    // counter is created before noteOn, so starting the note counts too. The key is released at
    // cycle 100 of 300, which leaves 200 cycles for the sound to die away.
    auto playNote = [&] {
        KorvTest::AllocationCounter counter;
        sound->noteOn(Toneforge::NoteOn(0, 69, 0.65f, 1.0f), context);
        for (int cycle = 0; cycle < 300; ++cycle) {
            if (cycle == 100)
                sound->noteOff(Toneforge::NoteOff(0, 69, 0.0f), context);
            sound->prepareForCycle(context);
            for (int sample = 0; sample < context.samplesPerCycle(); ++sample) {
                float frame[2] = {0.0f, 0.0f};
                sound->synthesizeOneSample(frame, context);
            }
        }
        return counter.count();
    };
    // The result is ignored on purpose: the first note may allocate what it needs.
    playNote();
    // If the first note were still sounding, no voice would be free and the counts below would not
    // describe a note that starts on a used voice.
    EXPECT_EQ(sound->countFreeVoices(), 1);
    EXPECT_EQ(playNote(), 0);
    EXPECT_EQ(playNote(), 0);
}
