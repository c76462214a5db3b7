// Writes seed inputs for the binary fuzz targets with our own writers: the time structures, tracks
// and records of the scores given on the command line, and the example instruments and their layers.
//
//     fuzz-seeds <output folder> <score>...
//
// Each target gets a folder of the same name; the files are named after what wrote them.

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/NoteVisual.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/SequenceTrackMetaData.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Timbrekit/SynthesisExamples.h>
#include <Toneforge/Context.h>
#include <Toneforge/Expression.h>
#include <Toneforge/LayerDefinition.h>
#include <Toneforge/LayerPlugin.h>
#include <Toneforge/Sound.h>
#include <Toneforge/SoundDefinition.h>
#include <Voicebook/Technique.h>

#include <Basalt/Trace.h>
#include <Wirepack/WriteStream.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace Scorebase;

namespace {

// Data version for the seeds that don't choose their own. The records target decodes its second
// byte as 1 + byte % 3, so selectors pass trackVersion - 1: byte 2 gives 1 + 2 % 3 = 3.
constexpr int trackVersion = 3;
// Caps the event seeds: a track with 100 events yields files for its first 24, one with 5 yields
// 5.
constexpr size_t eventsPerTrack = 24;

// One target's output folder. Names must be unique within it, since writing a name again replaces
// the earlier file.
class SeedFolder
{
public:
    SeedFolder(const QString& root, const char* target)
        : m_dir(QDir(root).filePath(QString::fromUtf8(target)))
    {
        // Creates missing parents too, and leaves an existing folder and its files in place.
        QDir().mkpath(m_dir.path());
    }

    // The prefix is the target's own selector bytes in front of the record.
    void write(const QString& name, const QByteArray& prefix, const QByteArray& record) const
    {
        QFile file(m_dir.filePath(name));
        // A short write counts as a failure just like a failed open. Either is reported on stderr
        // and the run goes on to the next seed.
        if (!file.open(QIODevice::WriteOnly) || file.write(prefix + record) != prefix.size() + record.size())
            std::fprintf(stderr, "fuzz-seeds: could not write %s\n", qUtf8Printable(file.fileName()));
    }

private:
    QDir m_dir;
};

// Runs the given writer on a stream of the given data version and returns what it produced. The
// version itself is not added to the bytes, so a target that needs it must get it through the
// selector.
QByteArray bytesOf(const std::function<void(Wirepack::WriteStream&)>& write, int version = trackVersion)
{
    QByteArray bytes;
    Wirepack::WriteStream stream(bytes, version);
    write(stream);
    return stream.data();
}

// Builds the one or two leading bytes a target consumes before the record. A negative second value
// means the target takes a single byte, so selector(0) is one zero byte and selector(0, 2) is two
// bytes.
QByteArray selector(int first, int second = -1)
{
    QByteArray bytes(1, char(first));
    if (second >= 0)
        bytes.append(char(second));
    return bytes;
}

// Turns one score into seeds for three targets. A score that does not parse adds nothing, and the
// caller moves on to the next.
void writeScoreSeeds(const QString& root, const QString& path)
{
    MusicXMLParser parser;
    if (!parser.parseFile(path, MusicXMLParser::Params()))
        return;
    const std::shared_ptr<Song> song = parser.asSong();
    const QString base = QFileInfo(path).completeBaseName();
    const SongTimeStructure& timing = *song->timing();
    const QByteArray structure = bytesOf([&](auto& stream) { timing.write(stream); });
    SeedFolder(root, "fuzz-timestructure").write(base, {}, structure);

    // The song form is the time structure followed directly by the tracks, in the order the song
    // target reads them, so the structure has to come first.
    QByteArray songBytes = structure;
    const SeedFolder tracks(root, "fuzz-song");
    const SeedFolder records(root, "fuzz-records");
    for (size_t t = 0; t < song->trackCount(); ++t) {
        const SequenceTrack& track = *song->track(t);
        const QByteArray trackBytes = bytesOf([&](auto& stream) { track.write(stream); });
        songBytes += trackBytes;
        // The song target tests the lowest bit of its first byte: 0 reads a single track, 1 reads
        // a time structure and then tracks.
        tracks.write(base + QStringLiteral("-track-%1").arg(t), selector(0), trackBytes);
        // The first byte indexes the record table of the records target: 0 note visual, 1
        // expression, 2 event, 3 metadata. Reordering that table means changing these selectors
        // too.
        records.write(base + QStringLiteral("-metadata-%1").arg(t), selector(3, trackVersion - 1),
            bytesOf([&](auto& stream) { track.metaData().write(stream); }));
        const auto& events = track.eventsRef();
        for (size_t e = 0; e < std::min(events.size(), eventsPerTrack); ++e) {
            records.write(base + QStringLiteral("-event-%1-%2").arg(t).arg(e), selector(2, trackVersion - 1),
                bytesOf([&](auto& stream) { events[e]->write(stream); }));
        }
    }
    tracks.write(base + QStringLiteral("-song"), selector(1), songBytes);
}

void writeRecordSeeds(const QString& root)
{
    const SeedFolder records(root, "fuzz-records");
    records.write(QStringLiteral("note-visual"), selector(0, trackVersion - 1),
        bytesOf([](auto& stream) { NoteVisual().write(stream); }));
    // Sets a few fields away from a fresh expression, so the seeds carry more than default values.
    Toneforge::Expression expression;
    expression.technique = Voicebook::Technique::pizz;
    expression.harmonic = 2;
    expression.tremoloType = Toneforge::Expression::TremoloStart;
    // The stream version and the selector must agree: version 2 is written with byte 1, which the
    // target turns back into 1 + 1 % 3 = 2.
    for (int version = 1; version <= 3; ++version) {
        records.write(QStringLiteral("expression-version-%1").arg(version), selector(1, version - 1),
            bytesOf([&](auto& stream) { expression.write(stream); }, version));
    }
}

std::vector<std::shared_ptr<Toneforge::SoundDefinition>> exampleDefinitions()
{
    const Toneforge::Context context;
    return {Timbrekit::SynthesisExamples::createInstrument1(context)->definition(),
        Timbrekit::SynthesisExamples::createInstrument2Definition(),
        Timbrekit::SynthesisExamples::createInstrumentNoise1Definition()};
}

// Position of the layer's plugin among all plugins sorted by id, or -1 when none has its id.
// Sorting makes the number independent of the order in which plugins() lists them, but a new
// plugin shifts those after it: with ids a and c, adding b moves c from 1 to 2.
int pluginIndex(const Toneforge::LayerDefinition& layer)
{
    std::vector<Toneforge::LayerPlugin*> plugins = Toneforge::LayerPlugin::plugins();
    std::sort(plugins.begin(), plugins.end(),
        [](const auto* a, const auto* b) { return std::strcmp(a->id().c_str(), b->id().c_str()) < 0; });
    const Toneforge::LayerPluginId id = Toneforge::LayerPlugin::id(&layer);
    for (size_t i = 0; i < plugins.size(); ++i) {
        if (plugins[i]->id() == id)
            return int(i);
    }
    return -1;
}

void writeInstrumentSeeds(const QString& root)
{
    const SeedFolder instruments(root, "fuzz-instrument");
    const SeedFolder layers(root, "fuzz-layer");
    int example = 0;
    for (const std::shared_ptr<Toneforge::SoundDefinition>& definition : exampleDefinitions()) {
        ++example;
        for (int version = 1; version <= 3; ++version) {
            // Even first bytes pick the stream form of version 1 + byte / 2 % 3. The examples' layers are
            // all registered; a write that fails anyway is traced, and its bytes are still an input.
            instruments.write(QStringLiteral("example-%1-stream-version-%2").arg(example).arg(version),
                selector(2 * (version - 1), 48),
                bytesOf([&](auto& stream) { (void)definition->write(stream); }, version));
        }
        // writeFile takes a path, so the file form goes through a temporary file that is read back
        // and then removed before the next example reuses the name.
        const QString path = QDir::temp().filePath(QStringLiteral("korv-fuzz-seed.lmb"));
        if (definition->writeFile(path)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                instruments.write(QStringLiteral("example-%1-file").arg(example), selector(1, 40), file.readAll());
            QFile::remove(path);
        }
        for (size_t i = 0; i < definition->layerDefinitionCount(); ++i) {
            const Toneforge::LayerDefinition& layer = *definition->layer(i);
            const int index = pluginIndex(layer);
            if (index < 0)
                continue;
            // Registered, as pluginIndex found it: the write cannot refuse the layer.
            const QByteArray framed = bytesOf([&](auto& stream) { (void)layer.write(stream); });
            // The target frames the payload with the id itself.
            const QByteArray id = bytesOf([&](auto& stream) { stream.writeStrId(Toneforge::LayerPlugin::id(&layer)); });
            // Drops the leading id by its written length: if the id takes 12 bytes of a 40-byte
            // layer, the last 28 are kept. This holds only while both are written with the same
            // data version and the layer's bytes begin with its id.
            layers.write(
                QStringLiteral("example-%1-layer-%2").arg(example).arg(i), selector(index), framed.mid(id.size()));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Only the folder is required; without scores the record and instrument seeds are still
    // written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz-seeds <output folder> <score>...\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i)
        writeScoreSeeds(root, QString::fromLocal8Bit(argv[i]));
    writeRecordSeeds(root);
    writeInstrumentSeeds(root);
    return 0;
}
