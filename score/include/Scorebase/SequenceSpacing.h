#pragma once

#include <Scorebase/Clef.h>
#include <Scorebase/EventId.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/SequenceTrackEvent.h>
#include <Scorebase/SongTime.h>
#include <Scorebase/scorebase_export.h>

#include <QByteArray>
#include <QMap>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Scorebase {

class KeySignatureSequenceEvent;
class LinearVisualSequenceEvent;
class NoteSequenceEvent;
class Song;
class SongTimeStructure;
class TimeSignatureSequenceEvent;

// Lays the events of one or more tracks out along one horizontal line for scrolling staff notation.
// Every distinct begin time becomes an Item with one x position; symbols drawn before the notes of
// that time (bar lines, clefs, key and time signatures, grace notes) get columns of their own left of
// it; and the line is cut into blocks, each opening with a preamble. The distance between two items
// follows the musical time between them and is never less than the symbols of both need.
//
// x positions and widths are in pixels; the extents of symbols and the expansions of columns are in
// layout units, which Params::unitPixels turns into pixels.
class SCOREBASE_EXPORT SequenceSpacing
{
public:
    struct SCOREBASE_EXPORT Params
    {
        float noteWidthPixels() const { return unitPixels * noteWidthUnits; }

        float unitPixels = 30.0f;
        // The shift of a note moved to the other side of its stem.
        float noteWidthUnits = 1.2f;
        // Pixels per sixteenth of linear spacing, the factor of logarithmic spacing and the rate after
        // the last item.
        float sixteenthPixels = 20.0f;
        // Above 1: logarithmic spacing with this base; else linear.
        float logarithmBase = 2.5f;
        // Width of a block with its preamble.
        float blockWidth = 1000000.0f;
        // Bar lines and repeat signs sit in the middle between their neighbours.
        bool centerBarlines = true;
        // Until the first note, steps between items are at most 5 units.
        bool capLeadingSpace = false;
    };

    struct SCOREBASE_EXPORT Block
    {
        // Clef, key signature and margin, and the time signature in the first block.
        float preambleWidth = 0.0f;
        float left = 0.0f;
        float right = 0.0f;
        int beginMeasure = 0;
        // The bar after the block's last bar.
        int endMeasure = 1;
        int keyFifths = 0;
        // The score's first time signature, in the first block only.
        std::shared_ptr<TimeSignatureSequenceEvent> timeSignature;
    };

    // One event in a column.
    struct SCOREBASE_EXPORT EventDetails
    {
        // The event's class, noted by the column when the entry is added, so that the layout's
        // searches need not visit every event.
        enum class Kind : uint8_t { Other, Note, Rest, KeySignature, TimeSignature, LinearVisual };

        std::shared_ptr<SequenceTrack::Event> event;
        // The event's id when it was added.
        EventId eventId;
        int trackIndex = 0;
        int staff = 0;
        // The event's shift from its column's x.
        float offsetPixels = 0.0f;
        // 1 when the note sits on the other side of its stem.
        float flipped = 0.0f;
        bool takesSpace = true;
        Kind kind = Kind::Other;
    };

    class OverlappingContext;

    // The symbols drawn at one x. An event's entry in a column is found by the event itself, or by
    // its id when the event is a copy.
    class SCOREBASE_EXPORT Vertical
    {
    public:
        float xPixels() const { return m_xPixels; }
        void setXPixels(float x) { m_xPixels = x; }
        // Layout units.
        float expansionLeft() const { return m_expansionLeft; }
        float expansionRight() const { return m_expansionRight; }
        float width() const { return m_expansionLeft + m_expansionRight; }
        // Pixels: the right reach of the column's symbols, at the unit size of the last layout.
        float right() const;
        // Each expansion becomes the larger of its own and the given one.
        void expand(float left, float right);
        // Whether a chord with its stem down (left) or up (right) has a note moved across its stem.
        bool flippedLeft() const { return m_flippedLeft; }
        bool flippedRight() const { return m_flippedRight; }

        void addEvent(EventDetails&& details);
        size_t eventCount() const { return m_events.size(); }
        // An index not below eventCount() is traced and gives an empty entry.
        EventDetails& event(size_t i);
        const EventDetails& event(size_t i) const;
        EventDetails* details(const SequenceTrack::Event* event);
        const EventDetails* details(const SequenceTrack::Event* event) const;
        // By the id stored when the event was added.
        EventDetails* detailsForEvent(const SequenceTrack::Event* event);
        const EventDetails* detailsForEvent(const SequenceTrack::Event* event) const;
        bool contains(const SequenceTrack::Event* event) const;
        // x plus the event's offset; x when the event is not here.
        float detailedPixels(const SequenceTrack::Event* event) const;
        bool isFlippedNote(const NoteSequenceEvent* note) const;

        // An entry that takes space on that track's staff.
        bool containsEventOn(int trackIndex, int staff) const;
        bool containsNotes() const;
        bool hasGraceNote(int trackIndex, int staff) const;
        bool hasBarline() const { return firstBarLine() != nullptr; }
        const LinearVisualSequenceEvent* firstBarLine() const;
        bool hasTimeSignature() const;
        // Of that track, of any track when trackIndex is negative.
        TimeSignatureSequenceEvent* timeSignatureEvent(int trackIndex);
        const KeySignatureSequenceEvent* keySignatureEvent(int trackIndex) const;
        Clef clefChange(int trackIndex, int staff) const;
        // Printed notes or rests of more than one take (voice) on that staff.
        bool multipleTakesOnStaff(int trackIndex, int staff) const;
        // Only clefs, key and time signatures (true without entries).
        bool containsOnlyPreambleEvents() const;
        SongTime songTime() const;
        // The class names of the entries, for traces.
        QByteArray eventTypeNames() const;

        // The collision pass.
        void flipCollidingChordNotes(OverlappingContext& context, const Params& params);
        void expandOverlappingNotes(OverlappingContext& context, int trackIndex, int staff);
        void collectNotes(OverlappingContext& context, int trackIndex, int staff);
        void resolveOverlappingNotes(OverlappingContext& context);
        // Back to the state that building left: no offsets, flips or expansions of a layout.
        void resetForRecalculation();

    private:
        friend class SequenceSpacing;

        // Building: the expansion is the column's own and survives every relayout.
        void placeEvent(EventDetails&& details, const SequenceTrack::Event::VisualXRange& range);
        void setLayoutUnit(float unitPixels) { m_unitPixels = unitPixels; }
        void shiftEvent(const NoteSequenceEvent* note, float pixels, const char* missingTrace);

        float m_expansionLeft = 0.0f;
        float m_expansionRight = 0.0f;
        float m_xPixels = 0.0f;
        bool m_flippedLeft = false;
        bool m_flippedRight = false;
        std::vector<EventDetails> m_events;
        float m_placedExpansionLeft = 0.0f;
        float m_placedExpansionRight = 0.0f;
        float m_unitPixels = Params().unitPixels;
    };

    // Everything that happens at one time: the main column, where notes and rests go, and the
    // columns drawn left of it, in left-to-right order.
    struct SCOREBASE_EXPORT Item
    {
        Vertical& ensurePreceding(size_t k);
        // With exclusive, the first preceding column without a space-taking entry of that track and
        // staff; else the last; a new column when there is none.
        Vertical& expandPreceding(int trackIndex, int staff, bool exclusive);
        // The preceding column for a grace note: right of the bar line, the time signature and the
        // staff's earlier grace notes.
        int graceNoteTargetIndex(int trackIndex, int staff) const;
        bool containsNotes() const;
        // The first key signature of that track (of any track when negative), null when none.
        const KeySignatureSequenceEvent* changeOfKey(int trackIndex) const;
        // x of the leftmost column.
        float firstX() const;
        // x of the last preceding column that holds more than preamble symbols, else main's.
        float blockFirstEventX() const;
        // -1 when the event is in no preceding column.
        int inWhichPrecedingVertical(const SequenceTrack::Event* event) const;

        const Vertical& eventVertical(const SequenceTrack::Event* event) const;
        float eventX(const SequenceTrack::Event* event) const;
        bool isFlippedNote(const NoteSequenceEvent* note) const;
        // The column left of the event's column within the item; null when there is none.
        const Vertical* precedingVertical(const SequenceTrack::Event* event) const;
        int precedingVerticalIndex(const Vertical& vertical) const;
        // Layout units.
        float precedingTotalWidth() const;
        Clef clefChange(int trackIndex, int staff) const;
        TimeSignatureSequenceEvent* timeSignatureEvent(int trackIndex);
        // The leftmost and the rightmost column with a space-taking entry of that track and staff.
        bool firstEventX(int trackIndex, int staff, float& x) const;
        bool lastEventX(int trackIndex, int staff, float& x) const;
        bool multipleTakesOnStaff(int trackIndex, int staff) const;
        void resetForRecalculation();

        Vertical main;
        std::vector<Vertical> preceding;
        // From the song start.
        float sixteenths = 0.0f;
    };

    SequenceSpacing();
    SequenceSpacing(const SequenceSpacing& other);
    SequenceSpacing& operator=(const SequenceSpacing& other);
    ~SequenceSpacing();

    void addTrack(std::shared_ptr<SequenceTrack> track);
    void calculateLocations(const Params& params, std::shared_ptr<SongTimeStructure> timing);
    // Lays out every track of the song, and nothing else.
    void calculateLocations(const Params& params, std::shared_ptr<Song> song);
    void clear();

    static float preambleMargin() { return 4.5f; }

    // Positions the layout pass uses.
    float interpolateSongTimeToX(SongTime time, bool endMargin) const;
    float lastMeasureRightX() const;
    // The x of the event's neighbours on any staff; false, with a trace, when the layout holds no
    // place for the event.
    [[nodiscard]] bool surroundingEventsXAnywhere(const SequenceTrack::Event* event, float& left, float& right) const;

    // Queries.
    int itemCount() const { return int(m_items.size()); }
    bool isEmpty() const;
    size_t trackCount() const { return m_tracks.size(); }
    // Empty, with a trace, for an index not below trackCount().
    [[nodiscard]] std::shared_ptr<SequenceTrack> track(size_t i);
    size_t totalEventCount() const;
    // Of the last calculateLocations.
    std::shared_ptr<SongTimeStructure> timing() const { return m_timing; }
    size_t blockCount() const { return m_blocks.size(); }
    // A default block, with a trace, for an index not below blockCount().
    const Block& block(size_t i) const;
    int initialKey(int trackIndex) const { return m_initialKeys.value(trackIndex, 0); }
    const Item* itemBySongTime(SongTime t) const;
    float nominalX(SongTime t) const;
    float measureLeftX(int bar) const;
    float eventX(const SequenceTrack::Event* event) const;
    bool isFlippedNote(const NoteSequenceEvent* note) const;
    // The same on the event's own staff.
    [[nodiscard]] bool surroundingEventsXOnSameStaff(
        const SequenceTrack::Event* event, float& left, float& right) const;
    bool multipleTakesInMeasure(int trackIndex, int staff, int bar) const;
    bool beginsWithUpbeat() const;
    // Pixels per second: the fastest bar, bars shorter than a second counted as a second; at least 1.
    float fastestScrollingSpeed(std::shared_ptr<SongTimeStructure> timing) const;
    // The smallest distance between successive items, at most 8.
    float smallestTimeDifferenceSixteenths(std::shared_ptr<SongTimeStructure> timing);
    void debugDump() const;

    // The items in time order, for the renderer.
    const std::map<SongTime, Item>& items() const { return m_items; }

private:
    using ItemMap = std::map<SongTime, Item>;

    struct CollisionStaff;
    // What spacing carries from one item to the next.
    struct SpacingState
    {
        double previousSixteenths = 0.0;
        double previousX = 0.0;
        double previousRight = 0.0;
        bool seenNotes = false;
    };

    Item& itemAt(const SongTime& time, ItemMap::iterator& latest);
    void placeEvent(const std::shared_ptr<SequenceTrack::Event>& event, int trackIndex, ItemMap::iterator& latest);
    void layOutItems();
    std::vector<CollisionStaff> collisionStaffs() const;
    void resetForRecalculation(Item& item) const;
    void resolveCollisions(Item& item, std::vector<CollisionStaff>& staffs, OverlappingContext& context);
    void spaceItem(const SongTime& time, Item& item, SpacingState& state) const;
    void centerBarlines();
    void buildBlocks();
    float deltaSixteenthSpace(float sixteenths, float quartersPerMinute) const;
    void addBlock(int beginMeasure, int endMeasure, float left, float right, int keyFifths);
    std::shared_ptr<TimeSignatureSequenceEvent> firstTimeSignature() const;
    float extrapolateSongTimeAfterEndToX(SongTime time, bool endMargin) const;
    int barSixteenths(int bar) const;

    Params m_params;
    float m_logarithmBaseLn = 1.0f;
    ItemMap m_items;
    std::vector<std::shared_ptr<SequenceTrack>> m_tracks;
    std::vector<Block> m_blocks;
    QMap<int, int> m_initialKeys;
    std::shared_ptr<SongTimeStructure> m_timing;
};

} // namespace Scorebase
