/*
 * Reads a MusicXML document into one track for each part that has notes, plus a common timing, and
 * can write the document back. parseFile loads the bytes and parseXML passes them to D::parseXML,
 * which drops the old state, builds the DOM tree, reads the part list and titles and calls
 * parsePart for the parts in turn. parsePart fills a Context measure by measure and moves the
 * result into parts, barContents and timing. Work that needs all the parts, such as fitting the
 * bars, comes last. saveFile relies on the tree and source bytes kept from the parse.
 */
#include "MusicXMLParser_p.h"
#include "MusicXMLWriter.h"
#include "XmlNestingDepth.h"

#include <Scorebase/Song.h>

#include <Voicebook/Instruments.h>

#include <Basalt/Trace.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

using Basalt::Trace;

namespace Scorebase {

MusicXMLParser::MusicXMLParser()
    : d(std::make_unique<D>())
{ }

MusicXMLParser::~MusicXMLParser() = default;

// A file that cannot be opened or is empty returns before anything is reset, so the results and
// title of an earlier parse stay in place.
bool MusicXMLParser::parseFile(const QString& path, const Params& params)
{
    Trace::debug("MusicXMLParser::parseFile # %s", path.toUtf8().constData());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Trace::warning("MusicXMLParser::parseFile # Could not open %s", path.toUtf8().constData());
        return false;
    }
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return false;
    const bool result = parseXML(data, params);
    // Also applies when parsing failed. baseName stops at the first dot, so "song.v2.xml" gives
    // "song".
    if (d->title.isEmpty())
        d->title = QFileInfo(path).baseName();
    return result;
}

bool MusicXMLParser::parseXML(const QByteArray& data, const Params& params)
{
    // Nothing is meant to throw here; an allocation that fails must still not escape the library.
    try {
        return d->parseXML(data, params);
    } catch (const std::exception& exception) {
        Trace::error("MusicXMLParser::parseXML # Reading failed: %s", exception.what());
    }
    return false;
}

int MusicXMLParser::partCount() const
{
    return int(d->parts.size());
}

// The index counts kept parts only: if the first part of a document just rests, index 0 is the
// second one. The track is shared with the parser and not copied.
std::shared_ptr<SequenceTrack> MusicXMLParser::partSequence(int index)
{
    if (index < 0 || index >= partCount()) {
        Trace::error("MusicXMLParser::partSequence # Invalid argument %d", index);
        return {};
    }
    return d->parts[size_t(index)];
}

// The tracks are handed over as the parser's own shared pointers, while the timing is assigned
// into the structure the song already has. Without a timing, the song keeps its own.
std::shared_ptr<Song> MusicXMLParser::asSong() const
{
    auto song = std::make_shared<Song>();
    for (const auto& track : d->parts)
        song->addTrack(track);
    if (d->timing)
        *song->timing() = *d->timing;
    return song;
}

// Null until a parse has kept a part with notes.
std::shared_ptr<SongTimeStructure> MusicXMLParser::timing()
{
    return d->timing;
}

const QString& MusicXMLParser::title() const
{
    return d->title;
}

const QString& MusicXMLParser::composer() const
{
    return d->composer;
}

bool MusicXMLParser::saveFile(const QString& path) const
{
    const QByteArray pathText = path.toUtf8();
    if (d->parts.empty()) {
        Trace::error("MusicXMLParser::D::saveFile # No part to save to \"%s\"", pathText.constData());
        return false;
    }
    // The bytes are made before the file is opened, because opening truncates it; if the writer
    // throws, the old file is still whole.
    const QByteArray bytes = MusicXMLWriter::write(d->document, d->source);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Trace::error("MusicXMLParser::D::saveFile # Could not open \"%s\"", pathText.constData());
        return false;
    }
    Trace::debug("MusicXMLParser::D::saveFile # Writing %d bytes to \"%s\"", int(bytes.size()), pathText.constData());
    // A short write counts as a failure, as does the -1 that QFile returns on an error.
    return file.write(bytes) == bytes.size();
}

QString MusicXMLParser::title(const QString& path)
{
    MusicXMLParser parser;
    // A file that does not parse (traced) is still named: by its base name, or empty when it does
    // not open.
    (void)parser.parseFile(path, Params());
    return parser.title();
}

// Puts note symbols in place of placeholders, so "%QUARTER_NOTE% = 96" becomes U+E1D5 followed by
// " = 96". The characters lie in Unicode's private use area and need a font that draws notes
// there.
QString MusicXMLParser::encodeSpecialStringsToUtf(QString text)
{
    static const struct
    {
        const char* placeholder;
        char16_t character;
    } replacements[] = {
        {"%WHOLE_NOTE%", 0xE1D2},
        {"%HALF_NOTE%", 0xE1D3},
        {"%QUARTER_NOTE%", 0xE1D5},
        {"%EIGHT_NOTE%", 0xE1D7},
        {"%SIXTEENTH_NOTE%", 0xE1D9},
    };
    // Most texts hold no placeholder at all.
    if (!text.contains(QLatin1Char('%')))
        return text;
    for (const auto& replacement : replacements)
        text.replace(QLatin1String(replacement.placeholder), QString(QChar(replacement.character)));
    return text;
}

// ---------------------------------------------------------------------------------------------------
// The document

bool MusicXMLParser::D::parseXML(const QByteArray& data, const Params& params)
{
    timing.reset();
    partHeaders.clear();
    parts.clear();
    barContents.clear();
    restingTempos.reset();
    // A parse never inherits what an earlier document left.
    title.clear();
    composer.clear();
    instrumentDefinitions.clear();
    hasFermatas = false;

    Trace::debug("MusicXMLParser::D::parseXML # IN");
    document = QDomDocument();
    source.clear();
    // Checked on the raw bytes, before QDomDocument builds a tree of that depth.
    if (!xmlNestingWithin(data, MusicXMLLimits::maxNestingDepth)) {
        Trace::error("MusicXMLParser::D::parseXML # Elements nested deeper than %d levels, not a score",
            MusicXMLLimits::maxNestingDepth);
        return false;
    }
    QString errorMessage;
    int errorLine = 0;
    int errorColumn = 0;
    if (!document.setContent(data, false, &errorMessage, &errorLine, &errorColumn)) {
        Trace::error("MusicXMLParser::D::parseXML # error %s on line %d, column %d", errorMessage.toUtf8().constData(),
            errorLine, errorColumn);
        return false;
    }
    // Set only once the tree has been built, so that the bytes and the tree saveFile uses come
    // from the same document.
    source = data;

    const QDomElement root = document.documentElement();
    // The list has to be read before the parts, as parsePart looks up names and instruments in it.
    if (!parsePartList(root.firstChildElement(QStringLiteral("part-list")))) {
        Trace::error("MusicXMLParser::D::parseXML # Could not parse part-list");
        return false;
    }
    const QString workTitle
        = root.firstChildElement(QStringLiteral("work")).firstChildElement(QStringLiteral("work-title")).text();
    if (!workTitle.isEmpty())
        title = workTitle;
    const QDomElement identification = root.firstChildElement(QStringLiteral("identification"));
    if (!identification.isNull())
        parseIdentification(identification);
    for (QDomElement credit = root.firstChildElement(QStringLiteral("credit")); !credit.isNull();
         credit = credit.nextSiblingElement(QStringLiteral("credit")))
        parseCredit(credit);

    collectJumpMarks(root);
    int partIndex = 0;
    // partIndex counts part elements, resting ones included, and so keeps in step with the part
    // list. The size of parts does not, since resting parts are left out.
    for (QDomElement part = root.firstChildElement(QStringLiteral("part")); !part.isNull();
         part = part.nextSiblingElement(QStringLiteral("part")), ++partIndex) {
        if (!parsePart(part, partIndex, params)) {
            Trace::error("MusicXMLParser::D::parseXML # Error when parsing part %d", int(parts.size()) + 1);
            return false;
        }
    }

    Trace::debug("MusicXMLParser::D::parseXML # parts.size() = %d", int(parts.size()));
    markKeyChangeBarlines();
    collectFermatas();
    if (parts.empty())
        Trace::error("MusicXMLParser::D::parseXML # No parts! None of the parts has a note to play");
    // Runs when the content of all kept parts is known, and before the beat list is rebuilt from
    // the final bars.
    fitBarsToContent();
    if (timing) {
        // A first tempo mark after the start does not reach back: what comes before it plays at
        // the default tempo.
        if (timing->sectionTempoCount() > 0 && SongTime(0, 0.0f) < timing->sectionTempo(0).time)
            timing->addTempo(SongTimeStructure::SectionTempo());
        // Bars lengthened after they were appended can still pass the beat list's bound (traced).
        if (!timing->rebuildBeatList())
            return false;
    }
    Trace::debug("MusicXMLParser::D::parseXML # OUT");
    // A well-formed document in which no part has a note also gives false.
    return !parts.empty();
}

// A matching id wins over the place in the list. The pointer leads into partHeaders and holds only
// until that list changes. Null is a normal result: parsePart then goes on without names or
// instrument.
const MusicXMLParser::D::PartHeader* MusicXMLParser::D::headerForPart(const QDomElement& part, int partIndex) const
{
    const QString id = part.attribute(QStringLiteral("id"));
    for (const PartHeader& header : partHeaders) {
        if (header.id == id)
            return &header;
    }
    // A part the part list does not name takes the entry at its own place, which is what a file
    // with mistyped ids means.
    if (partIndex >= 0 && size_t(partIndex) < partHeaders.size()) {
        Trace::warning("MusicXMLParser::D::parsePart # No score-part with id \"%s\", taking part-list entry %d",
            id.toUtf8().constData(), partIndex + 1);
        return &partHeaders[size_t(partIndex)];
    }
    Trace::warning("MusicXMLParser::D::parsePart # No score-part for part \"%s\"", id.toUtf8().constData());
    return nullptr;
}

// Called after the measures, so the header's values replace whatever these set for the same
// fields.
void MusicXMLParser::D::takeHeader(Context& context, const PartHeader& header)
{
    SequenceTrack::MetaData& metaData = context.track->metaData();
    metaData.setName(header.name);
    metaData.setAbbreviation(header.abbreviation);
    metaData.setInstrumentId(header.instrumentId);
    metaData.setSynthInstrumentId(header.synthInstrumentId);
    metaData.setEnableSupportLines(header.enableSupportLines, false);
    metaData.domNodes().setRoot(header.node);
}

bool MusicXMLParser::D::parsePart(const QDomElement& part, int partIndex, const Params& params)
{
    Context context(params);
    const int keptBefore = int(parts.size());
    context.partNumber = keptBefore + 1;
    // Gives the ids of different tracks separate ranges: the first kept part counts from 0, the
    // second from 4294967296. The cast must come before the shift, since shifting a 32-bit int by
    // 32 is undefined.
    context.track->setIdCounter(uint64_t(keptBefore) << 32);
    const PartHeader* header = headerForPart(part, partIndex);
    // Both instrument flags must be set before the first measure, because soundingOffset and
    // parseNote consult them for the notes. Without a header they stay false.
    context.guitar = header
        && (header->instrumentId == Voicebook::Instruments::acousticGuitarId()
            || header->instrumentId == Voicebook::Instruments::classicalGuitarId());
    context.bowedStrings = header
        && (header->instrumentId == Voicebook::Instruments::violinId()
            || header->instrumentId == Voicebook::Instruments::violaId()
            || header->instrumentId == Voicebook::Instruments::celloId());

    for (QDomElement measure = part.firstChildElement(); !measure.isNull(); measure = measure.nextSiblingElement()) {
        if (measure.tagName() != QLatin1String("measure"))
            continue;
        if (!parseMeasure(context, measure)) {
            Trace::error("MusicXMLParser::D::parsePart # Part %d Error in measure %d", keptBefore + 1, context.measure);
            return false;
        }
    }

    // A part that names neither staves nor clefs has one staff all the same.
    const int staffCount = std::max(context.track->metaData().staffCount(), int(context.staffNoteCounts.size()));
    for (int staff = 0; staff < staffCount; ++staff)
        markSlurContinuations(context, staff);

    if (header)
        takeHeader(context, *header);

    // Duplicates go first, so that ties are resolved among the events that remain.
    const int removedDuplicates = context.track->removeDuplicateEvents();
    resolveTies(context);
    const int removedClefs = params.removeRedundantClefs ? context.track->removeRedundantClefs() : 0;
    Trace::debug("MusicXMLParser::D::parsePart # part: %d removedDuplicates: %d removedRedundantClefs: %d", keptBefore,
        removedDuplicates, removedClefs);

    // A part without notes is no error; it just gets no track. Its tempos go into the common
    // timing if there is one, and otherwise wait in restingTempos for the first part with notes.
    if (context.track->firstNoteEventIndex(false) < 0) {
        Trace::debug("MusicXMLParser::D::parsePart # Part %d has no notes, skipping", keptBefore + 1);
        // A resting part may be the one that carries the tempo marks.
        if (timing)
            timing->mergeTempos(*context.timing);
        else if (restingTempos)
            restingTempos->mergeTempos(*context.timing);
        else
            restingTempos = context.timing;
        return true;
    }
    context.track->metaData().ensureClefs();
    parts.push_back(context.track);
    // Pushed together with the track, so that one index names the same part in parts and
    // barContents. The context's own list must not be used after the move.
    barContents.push_back(std::move(context.barContents));
    // The newest kept part supplies the common timing, so it first takes over the tempos gathered
    // from the parts before it.
    if (timing)
        context.timing->mergeTempos(*timing);
    if (restingTempos) {
        context.timing->mergeTempos(*restingTempos);
        restingTempos.reset();
    }
    timing = context.timing;
    Trace::debug("MusicXMLParser::D::parsePart # Part %d, %d staves", int(parts.size()),
        context.track->metaData().staffCount());

    // Diamond heads are worked out as ordinary harmonics only if applyStringHarmonic found no hat
    // harmonics in the part. The track is shared, so changes made to it here still reach the one
    // already stored in parts.
    if (context.hasDiamondNotes && !context.colourHarmonics)
        context.calculateOrdinaryHarmonics();
    return true;
}

} // namespace Scorebase
