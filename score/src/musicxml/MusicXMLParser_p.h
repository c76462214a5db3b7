#pragma once

#include "MusicXMLNodeRecord.h"

#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/EventId.h>
#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/NoteVisual.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeSignature.h>
#include <Scorebase/TrackMetaDOMNodes.h>
#include <Scorebase/WordsSequenceEvent.h>
#include <Toneforge/Expression.h>
#include <Toneforge/InstrumentDefinitionId.h>
#include <Toneforge/Volume.h>
#include <Voicebook/InstrumentId.h>
#include <Voicebook/Technique.h>

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Scorebase {

// Bounds on what a file may ask for, checked before anything is allocated or indexed.
namespace MusicXMLLimits {
constexpr int maxStaves = 16;
constexpr int maxBeamLevels = 8;
constexpr int maxFifths = 7;
constexpr int maxClefOctaveChange = 3;
constexpr int maxTransposition = 48;
constexpr int maxStaffLines = 16;
constexpr int maxBeats = TimeSignature::maxBeats;
constexpr int maxBeatType = TimeSignature::maxBeatType;
constexpr int maxFinger = 99;
constexpr int maxStringNumber = 16;
constexpr double maxDivisions = 1.0e7;
// Far beyond any real note, rest, forward or backup; keeps positions finite and bars small.
constexpr double maxQuarters = 4096.0;
constexpr int pendingFingeringSlots = 100;
constexpr size_t maxOpenRepeats = 16;
constexpr int maxRepeatTimes = 16;
// Real music jumps two or three times; a file that jumps in every bar must not cost the square of
// its length.
constexpr int maxJumps = 16;
constexpr int maxNestingDepth = 256;
// Written-out repeats stop short of these, so that repeats within repeats cannot multiply a
// part without bound.
constexpr size_t maxRepeatedBars = 16384;
constexpr size_t maxRepeatedEvents = 1000000;

// A time signature whose bar is a whole number of sixteenths (3/16 and 2/1 as well as the common
// ones) can be held by the bar list; 5/32 cannot.
inline bool isHoldableTimeSignature(int beats, int beatType)
{
    return beats > 0 && beats <= maxBeats && beatType > 0 && beatType <= maxBeatType && (beats * 16) % beatType == 0;
}
} // namespace MusicXMLLimits

class MusicXMLParser::D
{
public:
    struct PartHeader
    {
        QString id; // the score-part's id, which the part element names
        QString abbreviation;
        QString name;
        Voicebook::InstrumentId instrumentId;
        Toneforge::InstrumentDefinitionId synthInstrumentId;
        bool enableSupportLines = true;
        QDomElement node; // the score-part element
    };

    struct PendingFingering
    {
        float x = -1.0f;
        float y = -1.0f;
        int finger = -1;
        int staff = -1;
        NoteVisual::Color colour = 0;
        NoteVisual::InfoPlacement placement = NoteVisual::PlacementAbove;
        QDomNode node;
    };

    struct PendingTechnique
    {
        float x = 0.0f;
        float y = 0.0f;
        int staff = 0;
        Voicebook::Technique technique = Voicebook::Technique::none;
    };

    struct NoteEntry
    {
        float x = -1.0f;
        float y = -1.0f;
        std::shared_ptr<NoteSequenceEvent> note;
    };

    struct WedgeRecord
    {
        SongTime begin;
        bool crescendo = true;
        bool active = false;
        bool stopped = false;
    };

    // The reading state of one part element, created afresh for every part.
    class Context
    {
    public:
        explicit Context(const Params& params);

        void setStaffCount(int count);
        void startMeasure(const QDomElement& measure);
        void endMeasure();

        SongTime currentTime() const { return SongTime(measure, position * 4.0f); }
        // The bar's length in sixteenths; the current signature's when the bar is not made yet.
        float barSixteenths(int bar) const;

        Voicebook::Technique currentTechnique();
        NoteEntry* findNearestNote(float x, float y, int staff, bool skipChordMembers);
        void addFingering(int finger, float x, float y, int staff, NoteVisual::Color colour,
            NoteVisual::InfoPlacement placement, const QDomNode& node);
        void calculateOrdinaryHarmonics();
        // The record of a staff already checked against the staff bound.
        WedgeRecord& wedge(int staff);

        int beats = 4;
        int beatType = 4;
        double divisions = 1.0;
        int measureWidth = 0;
        int measure = -1;
        int backupCount = 0;
        EventId chordBaseId;
        // The note that chordBaseId names, so that chord notes need no search.
        std::shared_ptr<NoteSequenceEvent> chordBase;
        SongTime chordTime;
        float position = 0.0f; // in quarter notes
        // The farthest position reached in the current measure, by notes, rests or forward.
        float maxPosition = 0.0f;
        float velocity = 0.0f;
        Toneforge::Volume volume = Toneforge::VolumeInvalid;
        int tupletNumber = 0;
        // Semitones the part sounds above where it is written (a transposing instrument).
        int transposition = 0;
        bool transposeSeen = false;
        // A guitar sounds an octave below its octave clef even when the file does not say so.
        bool guitar = false;
        // Colours name strings only on the bowed strings, which have them.
        bool bowedStrings = false;
        std::array<int, MusicXMLLimits::maxStaves> clefOctaveChanges = {};
        // Semitones the note on the staff sounds above where it is written.
        int soundingOffset(int staff) const;
        bool keySeen = false;
        // Repeats are remembered by bar, so that events placed earlier cannot move them. A
        // backward repeat goes back to the innermost open forward repeat, else to the default
        // start: the start of the song, or the bar after the latest repeat written out outside
        // an ending.
        std::vector<int> repeatStarts;
        int defaultRepeatStart = 0;
        // The bar where the latest ending began, -1 when there is none, and whether it has not
        // ended yet.
        int endingStartBar = -1;
        bool endingOpen = false;
        // Set once a repeat was not written out because the part would grow beyond its bounds.
        bool repeatsRefused = false;
        int barlineIndex = -1;
        int fifths = 0;
        bool hasDiamondNotes = false;
        bool colourHarmonics = false;
        WordsSequenceEvent pendingWords;
        int pendingTechnical = 0;
        PendingTechnique pendingTechnique;
        uint8_t pendingTrill = 0;
        int pendingRepeat = 0; // 1: repeat including this measure, 2: excluding the ending
        int pendingRepeatTimes = 2; // how often the repeated bars are played in all
        // The ending number read in this measure, for a repeat in another barline element of it.
        int measureEndingNumber = -1;

        // Jumps (da capo, dal segno, to coda, fine) are written out like repeats. Measures of the
        // document are counted apart from bars, which repeats multiply.
        int documentMeasure = -1;
        std::vector<int> documentMeasureOfBar; // by bar; -1 for none
        std::vector<int> latestBarOfMeasure; // by document measure: its latest copy; -1 for none
        std::vector<bool> leftOutOnRepeat; // by document measure: a first ending
        QString pendingJump; // "" none, else the segno's name, or a single blank for da capo
        int jumpsTaken = 0;
        bool jumpsRefused = false;
        enum class Skipping { none, toEnd, untilCoda };
        Skipping skipping = Skipping::none;
        QString skipUntilCoda;
        Params params;
        int partNumber = 1; // for traces: parts kept so far plus 1
        std::shared_ptr<SequenceTrack> track;
        std::shared_ptr<SongTimeStructure> timing;
        std::vector<int> staffNoteCounts;
        std::array<PendingFingering, MusicXMLLimits::pendingFingeringSlots> fingerings;
        int fingeringCount = 0;
        std::vector<WedgeRecord> wedges;
        std::vector<NoteEntry> noteEntries;
        // How far the content of each bar of the part reaches, in sixteenths; 0 for a bar with none.
        std::vector<float> barContents;

    private:
        void addPlaceboRests();
        // Attaches the measure's fingerings to its notes; gives back those that go to the next one.
        std::vector<PendingFingering> attachFingerings();
        void attachPendingTechnique();
    };

    // Document, parts and measures.
    [[nodiscard]] bool parseXML(const QByteArray& data, const Params& params);
    [[nodiscard]] bool parsePart(const QDomElement& part, int partIndex, const Params& params);
    bool parseMeasure(Context& context, const QDomElement& measure);
    void advance(Context& context, double units);
    [[nodiscard]] bool parseBackup(Context& context, const QDomElement& backup);
    [[nodiscard]] bool parseForward(Context& context, const QDomElement& forward);
    [[nodiscard]] bool ensureMeasures(Context& context);
    void addEvent(Context& context, const std::shared_ptr<SequenceTrack::Event>& event, bool atChordTime);
    void recordBarContent(Context& context);
    // Every bar lasts as long as its longest content across the parts.
    void fitBarsToContent();
    const PartHeader* headerForPart(const QDomElement& part, int partIndex) const;
    void takeHeader(Context& context, const PartHeader& header);

    // Score header and part list.
    bool parsePartList(const QDomElement& partList);
    bool parsePartHeader(const QDomElement& scorePart);
    bool parseIdentification(const QDomElement& identification);
    bool parseCredit(const QDomElement& credit);

    // Attributes.
    using ElementCallback = std::function<bool(Context&, const QDomElement&)>;
    [[nodiscard]] static bool doElementCallbacks(
        Context& context, const QDomElement& parent, const char* tag, const ElementCallback& callback);
    bool parseAttributes(Context& context, const QDomElement& attributes);
    [[nodiscard]] bool parseClef(Context& context, const QDomElement& clef);
    static bool parseTranspose(Context& context, const QDomElement& transpose);
    bool parseKey(Context& context, const QDomElement& key);
    [[nodiscard]] bool parseTime(Context& context, const QDomElement& time);
    bool parseStaffDetails(Context& context, const QDomElement& staffDetails);

    // Notes.
    [[nodiscard]] bool parseNote(Context& context, const QDomElement& note);
    [[nodiscard]] std::shared_ptr<NoteSequenceEvent> readPitchedNote(Context& context, const QDomElement& note,
        const QDomElement& pitch, const QDomElement& unpitched, NoteVisual& visual, Toneforge::Expression& expression,
        MusicXMLNodeRecord& nodes, float length);
    void joinChord(Context& context, NoteVisual& visual, Toneforge::Expression& expression, MusicXMLNodeRecord& nodes);
    void breakOnePreviousNoteBeam(Context& context, const std::shared_ptr<NoteSequenceEvent>& note);
    static int toKeyNumber(const QString& step, int octave, int alter);

    // Notations.
    void parseNotations(Context& context, const QDomElement& notations, NoteVisual& visual,
        Toneforge::Expression& expression, MusicXMLNodeRecord& nodes, bool grace);
    static uint8_t toSlur(const QDomElement& slurOrTie, NoteVisual::Stem stem);
    static uint8_t toSlurEnd(const QDomElement& slurOrTie);
    static void readSoundTies(const QDomElement& note, const NoteVisual& visual, Toneforge::Expression& expression);
    static void resolveTies(Context& context);
    void markSlurContinuations(Context& context, int staff);
    void collectFermatas();

    // Directions.
    [[nodiscard]] bool parseDirection(Context& context, const QDomElement& direction);
    void parseDynamics(Context& context, const QDomElement& dynamics, const SongTime& time, int staff);
    [[nodiscard]] bool parseMetronome(Context& context, const QDomElement& metronome, const SongTime& time);
    void parseWords(Context& context, const QDomElement& directionType, const SongTime& time, int staff);
    void parseWedge(Context& context, const QDomElement& wedge, const SongTime& time, int staff, double offset);
    void parseOtherDirection(Context& context, const QDomElement& otherDirection);
    void parseSound(Context& context, const QDomElement& sound, const SongTime& time);
    void completeCurrentWedge(Context& context, int staff, float durationSixteenths);

    // Bar lines, repeats and measure ends.
    bool parseBarline(Context& context, const QDomElement& barline);
    bool cloneEventsFromRepeat(Context& context, bool includeLatest);
    [[nodiscard]] bool writeOutRepeat(Context& context, int firstBar, bool includeLatest, int times);
    [[nodiscard]] bool cloneBars(Context& context, int firstBar, int lastBar);
    // The jump marks of the score, by document measure: often only the top part carries them, and
    // every part takes the jumps.
    struct JumpMarks
    {
        QMap<QString, int> segnos; // name to document measure
        std::vector<std::pair<int, QString>> toCodas; // document measure and the coda's name
        std::vector<std::pair<int, QString>> codas;
        std::vector<int> fines;
        std::vector<std::pair<int, QString>> jumps; // the segno's name, or a single blank for da capo
    };
    void collectJumpMarks(const QDomElement& root);
    void readJumpMarks(Context& context);
    bool skipsMeasure(Context& context);
    void recordDocumentMeasure(Context& context);
    void writeOutJump(Context& context);
    void repeatClefs(Context& context, int firstBar, int lastBar, int shift);
    void markKeyChangeBarlines();

    QDomDocument document;
    // The bytes of the document, for writing it back as it was written.
    QByteArray source;
    std::vector<PartHeader> partHeaders;
    std::vector<std::shared_ptr<SequenceTrack>> parts;
    std::vector<std::vector<float>> barContents; // of every kept part
    JumpMarks jumpMarks;
    std::shared_ptr<SongTimeStructure> timing;
    // The tempos of parts without notes read before any part was kept.
    std::shared_ptr<SongTimeStructure> restingTempos;
    QString title;
    QString composer;
    QMap<QString, Toneforge::InstrumentDefinitionId> instrumentDefinitions;
    bool hasFermatas = false;
};

} // namespace Scorebase
