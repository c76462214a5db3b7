#pragma once

#include <Scorebase/scorebase_export.h>

#include <Patterns/NotCopyable.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace Scorebase {

class SequenceTrack;
class Song;
class SongTimeStructure;

// Reads an uncompressed partwise MusicXML document into one track per part that has notes and one
// time structure (bars, tempo sections, fermatas), handed out as a Song. The parsed document is kept:
// edits made later through the events' document nodes change it, and saveFile writes it back.
//
// Bad input gives a trace and a false result; nothing throws. Runs on the caller's thread.
class SCOREBASE_EXPORT MusicXMLParser : public Patterns::NotCopyable
{
public:
    struct Params
    {
        // The colour of a note names its string, and a marked string note becomes a harmonic.
        bool colouredStrings = true;
        // Largest horizontal distance at which a fingering or technique word of a direction
        // attaches to a note.
        float attachDistance = 30.0f;
        // After each part, repeated clef symbols are removed from its track.
        bool removeRedundantClefs = true;
        // Direction words at least this large are taken for titles and skipped.
        float titleFontSize = 16.0f;
    };

    MusicXMLParser();
    ~MusicXMLParser();

    // Reads the file and parses it. A title the document does not give becomes the file's base name.
    // False when the file does not open (traced), is empty or does not parse.
    [[nodiscard]] bool parseFile(const QString& path, const Params& params);
    // False when the bytes are no well-formed XML, the part list is missing, a part fails or no part
    // has notes. Every parse starts from a clean state.
    [[nodiscard]] bool parseXML(const QByteArray& data, const Params& params);

    int partCount() const;
    // The kept part (shared, not copied); null, with a trace, for an index out of range.
    [[nodiscard]] std::shared_ptr<SequenceTrack> partSequence(int index);
    // A new song holding every kept track (shared) and a copy of the time structure.
    std::shared_ptr<Song> asSong() const;
    // The reader's own time structure; null until a part has been kept.
    std::shared_ptr<SongTimeStructure> timing();

    const QString& title() const;
    const QString& composer() const;

    // Writes the kept document with every edit made through the events' document nodes. False when
    // no part is kept or the file does not open (both traced), or when not every byte is written.
    [[nodiscard]] bool saveFile(const QString& path) const;

    // The title of a file, read with a fresh reader and default parameters.
    static QString title(const QString& path);
    // Replaces the note placeholders of direction texts ("%QUARTER_NOTE%" and the others) by the
    // music font's note characters.
    static QString encodeSpecialStringsToUtf(QString text);

    class D;

private:
    std::unique_ptr<D> d;
};

} // namespace Scorebase
