/*
 * Loads a score in steps that each rule out one kind of bad input: unreadable, too large, not
 * parseable, without parts, without bars. Every refusal goes through one helper, which traces the
 * reason, hands it to the caller and supplies the null result.
 */
#include <ScorePlayer/ScoreFile.h>

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>

#include <Basalt/Trace.h>

#include <QFile>

namespace ScorePlayer {

namespace {

std::shared_ptr<Scorebase::Song> refuse(QString* error, const QString& reason)
{
    Basalt::Trace::error("ScoreFile::load # %s", qUtf8Printable(reason));
    if (error)
        *error = reason;
    return {};
}

} // namespace

std::shared_ptr<Scorebase::Song> ScoreFile::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error, QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    if (file.size() > maxBytes)
        return refuse(error, QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(maxBytes / (1024 * 1024)));
    // Asks for one byte over the limit, so that a file that grew after the size check is noticed:
    // 67108864 bytes pass, 67108865 are refused.
    const QByteArray data = file.read(maxBytes + 1);
    if (data.size() > maxBytes)
        return refuse(error, QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(maxBytes / (1024 * 1024)));

    Scorebase::MusicXMLParser parser;
    if (!parser.parseXML(data, Scorebase::MusicXMLParser::Params()))
        return refuse(error, QStringLiteral("%1 is not a MusicXML score that can be read").arg(path));
    std::shared_ptr<Scorebase::Song> song = parser.asSong();
    if (!song || song->trackCount() == 0)
        return refuse(error, QStringLiteral("%1 has no part to play").arg(path));
    // The frame count of a song without bars is 0, which leaves nothing to render or play.
    if (song->timing()->measureCount() == 0)
        return refuse(error, QStringLiteral("%1 has no bar to play").arg(path));
    return song;
}

} // namespace ScorePlayer
