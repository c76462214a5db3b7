// MusicXML bytes: read, lay out, time the notes, save, and read the save again. A score that reads
// must lay out at finite places, time its notes at finite seconds, keep its time structure in the
// byte form, and read again from what was saved.

#include "ScoreChecks.h"

#include <Scorebase/MusicXMLParser.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace Scorebase;

namespace {

const QString& savePath()
{
    static const QString path = QDir::temp().filePath(QStringLiteral("korv-fuzz-musicxml-%1.musicxml").arg(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KorvFuzz::quietTraces();
    MusicXMLParser parser;
    if (!parser.parseXML(KorvFuzz::bytesOf(data, size), MusicXMLParser::Params()))
        return 0;
    const std::shared_ptr<Song> song = parser.asSong();
    KORV_FUZZ_CHECK(song && song->timing());
    KorvFuzz::laysOutAndTimes(song);
    KorvFuzz::timeStructureReadsBack(*song->timing());

    KORV_FUZZ_CHECK(parser.saveFile(savePath()));
    MusicXMLParser again;
    KORV_FUZZ_CHECK(again.parseFile(savePath(), MusicXMLParser::Params()));
    KORV_FUZZ_CHECK(again.partCount() == parser.partCount());
    QFile::remove(savePath());
    return 0;
}
