// Instrument definitions, in the stream form and as files. One that reads is made into a sound,
// played for a few blocks without a sample that is not a number, and written to a file that reads
// back with the same layers.

#include "FuzzSupport.h"

#include <Timbrekit/SynthesisExamples.h>
#include <Toneforge/Context.h>
#include <Toneforge/NoteOff.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>

#include <Wirepack/ReadStream.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <unistd.h>

using Toneforge::SoundDefinition;

namespace {

// The note is held for the first half of these blocks and released for the second, 12 each.
constexpr int cycles = 24;

// The process id keeps fuzzers running in parallel off each other's files, and `what` keeps the
// input apart from the output.
QString temporaryPath(const char* what)
{
    return QDir::temp().filePath(QStringLiteral("korv-fuzz-instrument-%1-%2.lmb").arg(getpid()).arg(what));
}

bool readStreamForm(SoundDefinition& definition, const QByteArray& bytes, int version)
{
    Wirepack::ReadStream in(bytes);
    // Set before the read, so that the whole definition is read as this version.
    in.setApplicationDataVersion(version);
    return definition.read(in);
}

bool readFileForm(SoundDefinition& definition, const QByteArray& bytes)
{
    const QString path = temporaryPath("in");
    QFile file(path);
    // A file that cannot be written says nothing about the reader, so it counts as an input that
    // does not read.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Flushes the buffered bytes before readFile() opens the same path.
    file.close();
    const bool read = definition.readFile(path);
    QFile::remove(path);
    return read;
}

void play(SoundDefinition& definition, int key)
{
    Toneforge::Context context;
    const std::shared_ptr<Toneforge::Sound> sound = definition.createSound(2);
    // A definition that was read has to give a sound; a null one is a finding.
    KORV_FUZZ_CHECK(sound);
    sound->setSpaceEngineStereo(0.5f);
    sound->prepareForOperation(context);
    sound->noteOn(Toneforge::NoteOn(0, key, 0.8f, 1.0f), context);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == cycles / 2)
            sound->noteOff(Toneforge::NoteOff(0, key, 0.0f), context);
        sound->prepareForCycle(context);
        for (int i = 0; i < context.samplesPerCycle(); ++i) {
            // Zeroed for each sample, so the check never sees a value left from the one before.
            float frame[2] = {0.0f, 0.0f};
            sound->synthesizeOneSample(frame, context);
            KORV_FUZZ_CHECK(std::isfinite(frame[0]) && std::isfinite(frame[1]));
        }
    }
}

// Failing to write or to read again is a finding here, unlike a failure on the fuzz input. Of the
// layers, only their number is compared.
void readsBack(const SoundDefinition& definition)
{
    const QString path = temporaryPath("out");
    KORV_FUZZ_CHECK(definition.writeFile(path));
    auto copy = std::make_shared<SoundDefinition>();
    KORV_FUZZ_CHECK(copy->readFile(path));
    KORV_FUZZ_CHECK(copy->layerDefinitionCount() == definition.layerDefinitionCount());
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KorvFuzz::quietTraces();
    // Keeps the layer types' library, and so their registrations, in the program.
    static const bool typesLoaded = !Timbrekit::SynthesisExamples::basicTestInstrument1Id().isEmpty();
    (void)typesLoaded;
    // Two bytes are taken for the settings below; the definition starts at the third and may be
    // empty.
    if (size < 2)
        return 0;
    const bool fileForm = (data[0] & 1) != 0;
    // Gives 1 to 3 from the bits above the one that picks the form. Byte 4 is the stream form with
    // 4 / 2 % 3 = 2, so version 3. The file form does not use it.
    const int version = 1 + data[0] / 2 % 3;
    // Keeps the key between 21 and 108; byte 88 wraps round to 21 again.
    const int key = 21 + data[1] % 88;
    const QByteArray bytes = KorvFuzz::bytesOf(data + 2, size - 2);
    auto definition = std::make_shared<SoundDefinition>();
    // Most random input ends here, as refusing it is a proper outcome.
    if (!(fileForm ? readFileForm(*definition, bytes) : readStreamForm(*definition, bytes, version)))
        return 0;
    play(*definition, key);
    readsBack(*definition);
    return 0;
}
