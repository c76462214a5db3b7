#include <Toneforge/Context.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

using Basalt::Trace;
using KorvTest::TraceCapture;
using Toneforge::SoundDefinition;

namespace {

const QString hostileDir = QStringLiteral(KORV_TEST_DATA_DIR "/hostile/");

// Plays a note for a few hundred cycles; false as soon as a sample is not a finite number.
bool playsFinite(SoundDefinition& definition)
{
    Toneforge::Context context;
    std::shared_ptr<Toneforge::Sound> sound = definition.createSound(2);
    sound->setSpaceEngineMono();
    sound->prepareForOperation(context);
    sound->noteOn(Toneforge::NoteOn(0, 57, 0.8f, 1.0f), context);
    for (int cycle = 0; cycle < 200; ++cycle) {
        sound->prepareForCycle(context);
        for (int i = 0; i < context.samplesPerCycle(); ++i) {
            float frame[2] = {0.0f, 0.0f};
            sound->synthesizeOneSample(frame, context);
            if (!std::isfinite(frame[0]))
                return false;
        }
    }
    return true;
}

} // namespace

// Files that once crashed, overflowed or did not read back: each is refused with a trace, or read,
// played without a non-finite sample and written so that it reads back.
TEST(HostileInstrumentFiles, AreRefusedOrPlayAndReadBack)
{
    struct Case
    {
        const char* file;
        const char* refusal; // null: the file reads
    };
    const Case cases[] = {
        {"empty-stack.lmb", "SoundDefinition::read # \"fuzz\" has no layers"},
        {"extreme-amplitude.lmb", "PayloadReader::readFloat # Not a finite number within"},
        {"name-not-utf8.lmb", nullptr},
        {"noise-overtone.lmb", nullptr},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto definition = std::make_shared<SoundDefinition>();
        TraceCapture traces;
        const bool read = definition->readFile(hostileDir + QString::fromUtf8(c.file));
        if (c.refusal) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(traces.contains(Trace::Error, c.refusal)) << traces.dump().constData();
            continue;
        }
        ASSERT_TRUE(read) << traces.dump().constData();
        EXPECT_TRUE(playsFinite(*definition));
        EXPECT_EQ(traces.countAtLeast(Trace::Error), 0) << traces.dump().constData();

        const QString copy = dir.filePath(QStringLiteral("copy.lmb"));
        ASSERT_TRUE(definition->writeFile(copy));
        auto readBack = std::make_shared<SoundDefinition>();
        ASSERT_TRUE(readBack->readFile(copy)) << traces.dump().constData();
        EXPECT_EQ(readBack->layerDefinitionCount(), definition->layerDefinitionCount());
    }
}
