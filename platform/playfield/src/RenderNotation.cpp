/*
 * Turns a laid-out score into music-font glyphs and straight lines, and paints those in view,
 * coloured by how the notes were played. prepare works out all positions once through
 * buildSymbols, without the vertical offset; the offset is added when painting or answering
 * queries, so moving the score needs no rebuild. Glyphs, lines and play results are tied together
 * by a note index, the note's place among the track's note events, with -1 for what belongs to no
 * note. Play results change only the note records, and the colours follow at the next paint.
 * Heights on a staff are counted in steps of half a staff space above its bottom line.
 */
#include <Playfield/PitchToPixel.h>
#include <Playfield/RenderNotation.h>
#include <Playfield/UIColors.h>

#include "MusicFont.h"

#include <Basalt/Trace.h>
#include <Scorebase/Clef.h>
#include <Scorebase/KeySignatureSequenceEvent.h>
#include <Scorebase/KeyStep.h>
#include <Scorebase/KeySteps.h>
#include <Scorebase/LinearVisualSequenceEvent.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/RestSequenceEvent.h>
#include <Scorebase/SequenceSpacing.h>
#include <Scorebase/SongTimeStructure.h>
#include <Scorebase/TimeSignatureSequenceEvent.h>
#include <Scorebase/VolumeSequenceEvent.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace Scorebase;

namespace Playfield {

namespace {

// Code points of the music font beyond those the score model names.
constexpr char32_t augmentationDotGlyph = 0xE1E7;
constexpr char32_t fingering0Glyph = 0xED10;
constexpr char32_t accidentalFlatGlyph = 0xE260;
constexpr char32_t accidentalNaturalGlyph = 0xE261;
constexpr char32_t accidentalSharpGlyph = 0xE262;

// Staff spaces from one staff's top line to the next one's.
constexpr float staffDistanceSpaces = 11.0f;
// Three and a half spaces are seven steps, so a plain stem spans an octave.
constexpr float stemSpaces = 3.5f;

// Gives 0 for anything but the three signs; the caller tests for it and sets no glyph.
char32_t accidentalGlyph(NoteVisual::Accidental accidental)
{
    switch (accidental) {
    case NoteVisual::AccidentalSharp:
        return accidentalSharpGlyph;
    case NoteVisual::AccidentalFlat:
        return accidentalFlatGlyph;
    case NoteVisual::AccidentalNatural:
        return accidentalNaturalGlyph;
    default:
        return 0;
    }
}

// Staff steps above the bottom line where the key signature's signs stand, for a treble staff.
constexpr int sharpSteps[7] = {8, 5, 9, 6, 3, 7, 4};
// Both tables follow the order in which signs join a key signature, so a key of two flats uses
// steps 4 and 7, the middle line for B and the top space for E.
constexpr int flatSteps[7] = {4, 7, 3, 6, 2, 5, 1};

// Moves the treble steps to where the same letters stand under another clef: F sharp at step 8
// goes to 6 in the bass clef and 7 in the alto clef.
int clefKeyShift(Clef clef)
{
    switch (clef) {
    case ClefBass:
        return -2;
    case ClefAlto:
        return -1;
    default:
        return 0;
    }
}

// The staff line (in steps above the bottom line) a clef's glyph stands on.
int clefStep(Clef clef)
{
    // Staff lines have even steps, so 6 is the fourth line from the bottom, 4 the middle one and 2
    // the second.
    switch (clef) {
    case ClefBass:
        return 6;
    case ClefAlto:
        return 4;
    case ClefPercussion:
        return 4;
    default:
        return 2;
    }
}

// Letters C D E F G A B as 0 to 6, for the natural notes' pitch classes.
constexpr int letterOfPitchClass[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
// The order of sharps, F C G D A E B, as letter numbers. Read from the end it is the order of
// flats.
constexpr int sharpLetters[7] = {3, 0, 4, 1, 5, 2, 6};

// Tells whether the key raises a letter (1), lowers it (-1) or leaves it alone (0), by walking
// through as many signs as the key has. With fifths at -2 the loop reads entries 6 and 5, letters
// 6 and 2, so B and E are lowered. The cap of 7 keeps the index inside the table.
int keyAlteration(int fifths, int letter)
{
    const int count = std::min(7, std::abs(fifths));
    for (int k = 0; k < count; ++k) {
        if ((fifths > 0 ? sharpLetters[k] : sharpLetters[6 - k]) == letter)
            return fifths > 0 ? 1 : -1;
    }
    return 0;
}

// Every value but sharp and flat counts as 0, the natural sign included.
int alterationOf(NoteVisual::Accidental accidental)
{
    return accidental == NoteVisual::AccidentalSharp ? 1 : accidental == NoteVisual::AccidentalFlat ? -1 : 0;
}

// The sign a note needs: the score's own when it gives one, otherwise whatever the key and the
// earlier notes of the bar on the same step do not already say. Remembers what it showed.
NoteVisual::Accidental accidentalToShow(
    const NoteVisual& visual, const KeyStep& step, int noteNumber, int fifths, int& barAlteration, bool barAltered)
{
    const int alteration = alterationOf(step.accidental);
    // Taking the alteration off gives the natural note behind the spelling: 61 spelled with a
    // sharp becomes 60, pitch class 0, letter C.
    const int natural = ((noteNumber - alteration) % 12 + 12) % 12;
    const int letter = letterOfPitchClass[natural];
    // An earlier note of the bar on the same step outweighs the key. A pitch class that is no
    // natural note has letter -1 and is expected unaltered.
    const int expected = barAltered ? barAlteration : (letter >= 0 ? keyAlteration(fifths, letter) : 0);
    // Stored ahead of the returns, so notes with a sign from the score, with a derived one or with
    // none at all count alike for the notes after them.
    barAlteration = alteration;
    if (visual.accidental != NoteVisual::AccidentalNone)
        return visual.accidental;
    // In G major an F sharp has 1 and expects 1, so it shows nothing. An F natural after it has 0
    // and gets a natural, and the next F sharp in the bar then expects 0 and gets its sharp back.
    if (alteration == expected)
        return NoteVisual::AccidentalNone;
    return alteration > 0 ? NoteVisual::AccidentalSharp
        : alteration < 0  ? NoteVisual::AccidentalFlat
                          : NoteVisual::AccidentalNatural;
}

Clef clefOr(Clef clef, Clef fallback)
{
    return clef == ClefNone ? fallback : clef;
}

} // namespace

// One glyph to paint. The origin is where text drawing starts on the baseline, as glyph() has
// already worked the anchor in, and scale multiplies the staff space to give the font size.
struct RenderNotation::Symbol
{
    char32_t codePoint = 0;
    QPointF origin;
    float scale = 1.0f;
    int noteIndex = -1;
};

// One straight stroke: staff and ledger lines, stems, and the pieces that beams and slurs are
// built from. noteIndex decides the colour, so a stem changes with its head while the strokes at
// -1 keep the plain colour.
struct RenderNotation::Line
{
    QLineF line;
    float width = 1.0f;
    int noteIndex = -1;
};

// What is known of one note's performance. State 0 means the plain colour is used and quality is
// ignored; completion stays between 0 and 1. The centre leaves out the vertical offset, which
// noteCenter adds.
struct RenderNotation::Note
{
    QPointF center;
    int state = 0;
    float quality = 0.0f;
    float completion = 0.0f;
};

RenderNotation::Params RenderNotation::Params::makeLinearGaming(
    float shortestSixteenths, float speedFactor, float unitPixels)
{
    Params params;
    params.unitPixels = unitPixels;
    params.speedFactor = speedFactor;
    params.logarithmicBase = 1.0f;
    // The shortest distance still holds a note head and a little air.
    const float shortest = std::max(0.1f, shortestSixteenths);
    // The shortest note always gets 1.8 staff spaces: with a unit of 10 and a shortest length of 2
    // sixteenths this is 9 pixels per sixteenth, 18 for the note. The lower bound of 0.1 above
    // keeps the division from blowing up at zero.
    params.pixelsPerSixteenth = 1.8f * unitPixels / shortest;
    return params;
}

// Takes no shortest length: the width per sixteenth is a fixed 2.2 units, 22 pixels for a unit of
// 10.
RenderNotation::Params RenderNotation::Params::makeCompressedGaming(float speedFactor, float unitPixels)
{
    Params params;
    params.unitPixels = unitPixels;
    params.speedFactor = speedFactor;
    params.logarithmicBase = 2.5f;
    params.pixelsPerSixteenth = 2.2f * unitPixels;
    return params;
}

// Stretches the horizontal measures and leaves unitPixels alone, so glyphs and staff height keep
// their size. Factors multiply up, so 2 followed by 0.5 returns to the start. Zero, negative, NaN
// and infinite factors are ignored, as one of them would spoil the measures for all later calls.
void RenderNotation::Params::zoom(float factor)
{
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return;
    noteWidthUnit *= factor;
    pixelsPerSixteenth *= factor;
}

RenderNotation::RenderNotation()
    : m_color(UIColors::instance().score)
{ }

RenderNotation::~RenderNotation() = default;

// The colour is read while painting, so a change shows at the next render without another prepare.
void RenderNotation::setColor(const QColor& color)
{
    m_color = color;
}

// Drops the old symbols, lines and notes before checking anything, so a call that returns false
// leaves nothing to paint and a note count of 0. A successful call starts with all play states
// back at 0.
bool RenderNotation::prepare(
    const SequenceSpacing& spacing, const Params& params, std::shared_ptr<GameplayContainer> container)
{
    m_params = params;
    m_container = std::move(container);
    m_symbols.clear();
    m_lines.clear();
    m_notes.clear();
    if (!MusicFont::instance().ensureLoaded()) {
        Basalt::Trace::error("RenderNotation::prepare # No music font");
        return false;
    }
    if (spacing.trackCount() == 0 || !spacing.timing()) {
        Basalt::Trace::error("RenderNotation::prepare # Nothing laid out");
        return false;
    }
    // songTimeToX goes on using this copy after the call, so the object passed in need not be kept
    // for it.
    m_spacing = std::make_shared<SequenceSpacing>(spacing);
    buildSymbols(*m_spacing);
    return true;
}

// Adds one glyph to the given list, either the score's own or the temporary one of
// renderStaffSymbols. Code point 0 is dropped, so a lookup that found no character can be passed
// straight in.
void RenderNotation::glyph(
    std::vector<Symbol>& out, char32_t codePoint, QPointF origin, float scale, int noteIndex, int anchor)
{
    if (codePoint == 0)
        return;
    // Anchor 0: origin is the glyph's left edge; 1: its horizontal centre; 2: its right edge.
    if (anchor != 0) {
        // The box is measured from the drawing origin and at the size the glyph will be drawn. A
        // box reaching from 1 to 9 moves the origin left by 5 to centre it and by 9 to align its
        // right edge.
        const QRectF box = MusicFont::instance().glyphBox(codePoint, m_params.unitPixels * scale);
        origin.rx() -= anchor == 1 ? box.center().x() : box.right();
    }
    out.push_back({codePoint, origin, scale, noteIndex});
}

// Builds everything from track 0 in passes: the opening key signatures, then the events as the
// spacing orders them, then the beams, then the extent and the staff lines. Beams have to wait
// because their slope and height depend on the whole group. It appends to m_symbols and m_lines,
// so prepare clears them first.
void RenderNotation::buildSymbols(const SequenceSpacing& spacing)
{
    auto track = const_cast<SequenceSpacing&>(spacing).track(0);
    std::shared_ptr<SongTimeStructure> timing = spacing.timing();
    const float space = m_params.unitPixels;
    // At least one staff, since the clamps to m_staffCount - 1 below need a valid upper bound.
    m_staffCount = std::max(1, track->metaData().staffCount());

    std::vector<std::vector<StaffSymbols>> perMeasure(static_cast<size_t>(m_staffCount));
    for (int staff = 0; staff < m_staffCount; ++staff)
        perMeasure[static_cast<size_t>(staff)] = track->staffSymbolsPerMeasure(*timing, staff);
    // The first bar's symbols of each staff are kept beyond this call because pitchToPixel reads
    // them.
    m_firstSymbols.clear();
    for (const auto& list : perMeasure)
        m_firstSymbols.push_back(list.empty() ? StaffSymbols() : list.front());

    // Bars outside the list read as the nearest one, so asking for the bar before bar 0 gives bar
    // 0 itself.
    auto symbolsAt = [&](int staff, int bar) -> StaffSymbols {
        const auto& list = perMeasure[static_cast<size_t>(std::clamp(staff, 0, m_staffCount - 1))];
        if (list.empty())
            return {};
        return list[static_cast<size_t>(std::clamp(bar, 0, static_cast<int>(list.size()) - 1))];
    };
    // The first staff's top line is y = 0 and its bottom line lies 4 spaces lower. With a space of
    // 10 the bottom lines of the first two staves are at 40 and 150.
    auto bottomLineY = [&](int staff) { return (static_cast<float>(staff) * staffDistanceSpaces + 4.0f) * space; };
    // y grows downwards, so higher steps are subtracted: step 8 on the first staff gives 40 - 40 =
    // 0, its top line.
    auto stepY = [&](int staff, float step) { return bottomLineY(staff) - step * space * 0.5f; };

    // Note indices follow the track's order of notes.
    std::map<const SequenceTrack::Event*, int> noteIndex;
    // Notes that are not printed are counted too, which keeps this numbering equal to that of
    // RenderMelody for the same track. Their centre just stays at its default.
    for (const auto& event : track->eventsRef()) {
        if (event->asNoteEvent())
            noteIndex.emplace(event.get(), static_cast<int>(noteIndex.size()));
    }
    m_notes.assign(noteIndex.size(), Note());

    // Holds a stem back until its beam group is complete. endY is the stem's own length and counts
    // only when the group turns out to hold a single stem; otherwise the beam sets the end.
    struct StemInfo
    {
        int note = -1;
        int staff = 0;
        float x = 0, headY = 0, endY = 0;
        bool up = true;
        float scale = 1.0f;
        NoteVisual visual;
    };
    std::vector<StemInfo> beamGroup;
    std::vector<std::vector<StemInfo>> beamGroups;
    // Slurs that have begun and not yet ended, by slur number, with the head they start from.
    std::map<int, std::pair<QPointF, int>> openSlurs;

    KeySteps steps;
    float lastX = 0.0f;
    float firstX = 1e9f;

    // The clef, key and time signature that open the score share the room before the first note;
    // the spacing reserves it, and they are set in it in the engraver's order.
    const SequenceSpacing::Block& firstBlock = spacing.block(0);
    const float preambleLeft = firstBlock.left;
    // The clamp to seven keeps the loops inside the step tables, which have seven entries.
    const int openingFifths
        = std::clamp(m_firstSymbols.empty() ? firstBlock.keyFifths : m_firstSymbols.front().fifths, -7, 7);
    const float openingKeyX = preambleLeft + 3.4f * space;
    // Derived from the first staff's key alone, so the time signatures of all staves line up. With
    // a space of 10, a left edge of 0 and two sharps, the key starts at 34 and the time signature
    // is centred on 34 + (2.1 + 1.9) * 10 = 74.
    const float openingTimeX = openingKeyX + (static_cast<float>(std::abs(openingFifths)) * 1.05f + 1.9f) * space;
    // The opening key is taken from the staff symbols. Key events at the very start are skipped
    // further down, or the signs would be set twice.
    for (int staff = 0; staff < m_staffCount; ++staff) {
        const StaffSymbols& symbols = m_firstSymbols[static_cast<size_t>(staff)];
        const int fifths = std::clamp(symbols.fifths, -7, 7);
        // A staff without a clef is read as treble, except the second one, which is read as bass.
        const int shift = clefKeyShift(clefOr(symbols.clef, staff == 1 ? ClefBass : ClefTreble));
        for (int k = 0; k < std::abs(fifths); ++k) {
            const int s = (fifths > 0 ? sharpSteps[k] : flatSteps[k]) + shift;
            glyph(m_symbols, fifths > 0 ? accidentalSharpGlyph : accidentalFlatGlyph,
                QPointF(openingKeyX + static_cast<float>(k) * 1.05f * space, stepY(staff, static_cast<float>(s))), 1.0f,
                -1, 0);
        }
    }
    // Accidentals hold to the end of their bar: the alteration shown last, by staff and step.
    std::map<std::pair<int, int>, int> barAlterations;
    int alterationBar = -1;
    // The time signature each staff shows, so a repeated one is left out.
    std::map<int, const TimeSignatureSequenceEvent*> lastSignature;

    for (const auto& [time, item] : spacing.items()) {
        // The verticals placed ahead of the main one are handled first and share its song time.
        std::vector<const SequenceSpacing::Vertical*> verticals;
        for (const auto& vertical : item.preceding)
            verticals.push_back(&vertical);
        verticals.push_back(&item.main);
        for (const SequenceSpacing::Vertical* vertical : verticals) {
            for (size_t i = 0; i < vertical->eventCount(); ++i) {
                const SequenceSpacing::EventDetails& details = vertical->event(i);
                SequenceTrack::Event* event = details.event.get();
                if (!event)
                    continue;
                const bool opening = time.bar == 0 && time.sixteenth == 0.0f;
                float x = vertical->xPixels() + details.offsetPixels;
                const int staff = std::clamp(details.staff, 0, m_staffCount - 1);
                // Relies on the items coming bar by bar: a new bar number forgets the old
                // alterations, so a sign shown in one bar does not suppress one in the next.
                if (time.bar != alterationBar) {
                    barAlterations.clear();
                    alterationBar = time.bar;
                }
                const StaffSymbols symbols = symbolsAt(staff, time.bar);
                const Clef clef = clefOr(symbols.clef, staff == 1 ? ClefBass : ClefTreble);
                // Measured before unprinted notes and rests are left out, so they still widen the
                // area.
                firstX = std::min(firstX, x);
                lastX = std::max(lastX, x);

                if (NoteSequenceEvent* note = event->asNoteEvent()) {
                    const NoteVisual& visual = note->visual();
                    if (!visual.printObject)
                        continue;
                    // A note the track's list does not hold gets -1: it is drawn, but takes no
                    // play colour.
                    const int index = noteIndex.count(event) ? noteIndex[event] : -1;
                    // One scale for head, sign, stem and flag keeps a grace note in proportion.
                    const float scale = visual.grace ? m_params.secondNoteSize : 1.0f;
                    // Worked out anew for each note, because key and clef depend on its staff and
                    // bar.
                    steps.calculateStepsFromClefs(symbols.fifths, clef, ClefNone);
                    // A sign given by the score takes part in the spelling, so the head goes to
                    // the step that sign belongs to.
                    const KeyStep step = visual.accidental != NoteVisual::AccidentalNone
                        ? steps.stepsForKey(note->noteNumberInt(), visual.accidental)
                        : steps.stepsForKey(note->noteNumberInt(), 0);
                    const float y = stepY(staff, static_cast<float>(step.step));
                    const float headWidth
                        = MusicFont::instance().glyphBox(visual.shapeCharacter(), space * scale).width();
                    glyph(m_symbols, visual.shapeCharacter(), QPointF(x, y), scale, index, 1);
                    if (index >= 0)
                        m_notes[static_cast<size_t>(index)].center = QPointF(x, y);

                    // Ledger lines beyond the staff.
                    for (int s = -2; s >= step.step; s -= 2)
                        m_lines.push_back(
                            {QLineF(x - 0.8 * headWidth, stepY(staff, s), x + 0.8 * headWidth, stepY(staff, s)),
                                0.16f * space, -1});
                    // Steps 0 to 8 are the staff itself, so ledger lines start at 10 above and -2
                    // below. A head on step 12 gets lines at 10 and 12, one on step 11 just the
                    // line at 10, and one on step 9 none.
                    for (int s = 10; s <= step.step; s += 2)
                        m_lines.push_back(
                            {QLineF(x - 0.8 * headWidth, stepY(staff, s), x + 0.8 * headWidth, stepY(staff, s)),
                                0.16f * space, -1});

                    const std::pair<int, int> memoryKey{staff, step.step};
                    // Has to be looked up before the call below, where the square brackets create
                    // the entry and would make every step seem altered.
                    const bool altered = barAlterations.count(memoryKey) > 0;
                    const NoteVisual::Accidental shown = accidentalToShow(
                        visual, step, note->noteNumberInt(), symbols.fifths, barAlterations[memoryKey], altered);
                    // The sign's right edge stands a quarter space left of the head, so wide and
                    // narrow signs keep the same gap.
                    if (char32_t sign = accidentalGlyph(shown))
                        glyph(m_symbols, sign, QPointF(x - 0.5 * headWidth - 0.25 * space * scale, y), scale, index, 2);
                    if (visual.dotted) {
                        // On a line the dot would be hidden, so it moves up into the space above:
                        // step 4 becomes 5, while 5 stays.
                        const float dotStep = (step.step % 2 == 0) ? step.step + 1 : step.step;
                        glyph(m_symbols, augmentationDotGlyph,
                            QPointF(x + 0.5 * headWidth + 0.3 * space, stepY(staff, dotStep)), scale, index, 0);
                    }

                    // Where the score does not ask for a stem, the shape decides, from the half
                    // note to the 64th.
                    const bool stemmed = visual.hasStem()
                        || (visual.shape >= NoteVisual::Shape64th && visual.shape <= NoteVisual::ShapeHalf);
                    if (stemmed) {
                        // Without a direction from the score, heads below the middle line, step 4,
                        // get stems up and the others stems down.
                        const bool up = visual.stem == NoteVisual::StemUp
                            || (visual.stem == NoteVisual::StemNone && step.step < 4);
                        // The stem is 0.12 spaces wide, so moving it in by half of that puts its
                        // outer side level with the edge of the head.
                        const float stemX
                            = up ? x + 0.5f * headWidth - 0.06f * space : x - 0.5f * headWidth + 0.06f * space;
                        const float endY = y + (up ? -1.0f : 1.0f) * stemSpaces * space * scale;
                        StemInfo stem{index, staff, stemX, y, endY, up, scale, visual};
                        // Beamed stems are only collected here and drawn in the beam pass. A stem
                        // without beams that comes while a group is open joins the group and
                        // closes it.
                        if (visual.hasBeams() || !beamGroup.empty()) {
                            beamGroup.push_back(stem);
                            if (visual.hasBeamEnd(0) || !visual.hasBeams()) {
                                beamGroups.push_back(beamGroup);
                                beamGroup.clear();
                            }
                        } else {
                            m_lines.push_back({QLineF(stemX, y, stemX, endY), 0.12f * space, index});
                            if (visual.hasFlag() && visual.chordBaseId == 0) {
                                // The flag glyph depends on the stem direction, which may have
                                // been chosen here, so a copy of the visual carries the direction
                                // actually used.
                                NoteVisual flagged = visual;
                                flagged.stem = up ? NoteVisual::StemUp : NoteVisual::StemDown;
                                glyph(m_symbols, flagged.flagCharacter(), QPointF(stemX - 0.06f * space, endY), scale,
                                    index, 0);
                            }
                        }
                    }

                    // Symbols above the staff, fingerings above them.
                    float aboveY = std::min(stepY(staff, 10), y - 1.5f * space);
                    // aboveY starts one space above the staff, or 1.5 spaces above a head that is
                    // higher, and climbs with each mark. Signs, fingerings and the tuplet number
                    // therefore stack instead of covering one another.
                    for (int c = 0; c < visual.musicalCharacterCount(); ++c) {
                        glyph(m_symbols, visual.charactersAbove[c], QPointF(x, aboveY), scale, -1, 1);
                        aboveY -= 1.5f * space;
                    }
                    for (const NoteVisual::Fingering& fingering : visual.fingerings) {
                        // The finger number is added to the code point of the digit 0, so it has
                        // to be a single digit.
                        if (fingering.finger < 0 || fingering.finger > 9)
                            continue;
                        glyph(m_symbols, fingering0Glyph + static_cast<char32_t>(fingering.finger), QPointF(x, aboveY),
                            0.8f, -1, 1);
                        aboveY -= 1.3f * space;
                    }
                    // One glyph holds the whole number, so groups of ten notes or more are left
                    // without it.
                    if (visual.hasTupletInfo(NoteVisual::TupletStart) && visual.tupletActualNotes > 0
                        && visual.tupletActualNotes < 10)
                        glyph(m_symbols, CharTuplet0 + static_cast<char32_t>(visual.tupletActualNotes),
                            QPointF(x, aboveY), 0.8f, -1, 1);

                    // The end is handled before the beginning, so a note that closes one slur and
                    // opens another of the same number finds the old start before it is
                    // overwritten.
                    if (visual.slurEndNumber > 0) {
                        auto open = openSlurs.find(visual.slurEndNumber);
                        if (open != openSlurs.end()) {
                            const QPointF from = open->second.first;
                            const QPointF to(x, y);
                            // A flat arc above the heads, drawn as a short chain of lines.
                            const float lift = std::min(
                                2.0f * space, 0.5f * space + 0.05f * static_cast<float>(std::abs(to.x() - from.x())));
                            // Both ends sit 0.8 spaces above the heads. The lift grows with the
                            // distance up to a limit: with a space of 10, heads 100 apart give 5 +
                            // 5 = 10, and from 300 on it stays at 20.
                            QPointF previous = from + QPointF(0, -0.8 * space);
                            for (int k = 1; k <= 12; ++k) {
                                const double t = k / 12.0;
                                // The last term is a parabola, 0 at both ends and the full lift in
                                // the middle, where 4 * 0.5 * 0.5 is 1.
                                const QPointF point(from.x() + (to.x() - from.x()) * t,
                                    from.y() + (to.y() - from.y()) * t - 0.8 * space - lift * 4.0 * t * (1.0 - t));
                                m_lines.push_back({QLineF(previous, point), 0.12f * space, -1});
                                previous = point;
                            }
                            // Frees the number, which scores use again for later slurs.
                            openSlurs.erase(open);
                        }
                    }
                    if (visual.slurBeginNumber > 0)
                        openSlurs[visual.slurBeginNumber] = {QPointF(x, y), index};
                } else if (RestSequenceEvent* rest = event->asRestEvent()) {
                    const NoteVisual& visual = rest->visual();
                    if (!visual.printObject)
                        continue;
                    const MusicalCharacter c = visual.shapeCharacter();
                    // Whole rests hang from the fourth line, the others sit on the middle one.
                    const float restStep = c == CharRestWhole ? 6.0f : 4.0f;
                    glyph(m_symbols, c, QPointF(x, stepY(staff, restStep)), 1.0f, -1, 1);
                    if (visual.dotted)
                        glyph(m_symbols, augmentationDotGlyph, QPointF(x + 1.0f * space, stepY(staff, 5)), 1.0f, -1, 0);
                } else if (KeySignatureSequenceEvent* key = event->asKeySignatureEvent()) {
                    // An unchanged key (a written-out repeat carries its attributes again) is not shown.
                    if (opening || key->fifths() == symbolsAt(staff, time.bar - 1).fifths)
                        continue;
                    const int fifths = std::clamp(key->fifths(), -7, 7);
                    const int shift = clefKeyShift(clef);
                    // Signs are set from here to the right, the naturals first and then the new
                    // key.
                    float signX = x + 0.5f * space;
                    // Naturals cancel what the previous key had and the new one does not.
                    const int previous = std::clamp(key->precedingFifths(), -7, 7);
                    // True when signs of the same kind become fewer, when the key goes back to
                    // none, or when it changes between sharps and flats. Adding sharps to sharps
                    // needs no naturals.
                    const bool cancel = (previous > 0 && fifths < previous && fifths >= 0)
                        || (previous < 0 && fifths > previous && fifths <= 0) || (previous * fifths < 0);
                    if (cancel) {
                        // Signs both keys share are not cancelled. From three sharps to one, k
                        // runs over 1 and 2, so C and G get naturals. From two sharps to one flat
                        // the product is negative and both sharps are cancelled.
                        const int from = (previous * fifths > 0) ? std::abs(fifths) : 0;
                        for (int k = from; k < std::abs(previous); ++k) {
                            const int s = (previous > 0 ? sharpSteps[k] : flatSteps[k]) + shift;
                            glyph(m_symbols, accidentalNaturalGlyph, QPointF(signX, stepY(staff, s)), 1.0f, -1, 0);
                            signX += 1.0f * space;
                        }
                    }
                    for (int k = 0; k < std::abs(fifths); ++k) {
                        const int s = (fifths > 0 ? sharpSteps[k] : flatSteps[k]) + shift;
                        glyph(m_symbols, fifths > 0 ? accidentalSharpGlyph : accidentalFlatGlyph,
                            QPointF(signX, stepY(staff, s)), 1.0f, -1, 0);
                        signX += 1.0f * space;
                    }
                } else if (TimeSignatureSequenceEvent* signature = event->asTimeSignatureEvent()) {
                    // The opening signature moves to the room kept for it after the key. Later
                    // ones are compared with the staff's last; a staff seen for the first time has
                    // a null entry there, hence the test of last.
                    if (opening)
                        x = openingTimeX;
                    else if (const TimeSignatureSequenceEvent* last = lastSignature[staff]; last
                             && last->beats() == signature->beats() && last->beatType() == signature->beatType()
                             && last->symbol() == signature->symbol())
                        continue;
                    lastSignature[staff] = signature;
                    if (signature->hasSymbol()) {
                        glyph(m_symbols, signature->symbol(), QPointF(x, stepY(staff, 4)), 1.0f, -1, 1);
                    } else {
                        // The width is summed up first so that a number of several digits is
                        // centred on x as a whole. Two digits 10 wide with a space of 10 make 22,
                        // so they start at x - 11 and x.
                        auto digits = [&](const QString& text, float step) {
                            const QList<uint> points = text.toUcs4();
                            float width = 0.0f;
                            for (uint p : points)
                                width += static_cast<float>(MusicFont::instance().glyphBox(p, space).width())
                                    + 0.1f * space;
                            float digitX = x - 0.5f * width;
                            for (uint p : points) {
                                glyph(m_symbols, p, QPointF(digitX, stepY(staff, step)), 1.0f, -1, 0);
                                digitX += static_cast<float>(MusicFont::instance().glyphBox(p, space).width())
                                    + 0.1f * space;
                            }
                        };
                        // Steps 6 and 2 are the middles of the staff's upper and lower halves.
                        digits(TimeSignatureSequenceEvent::beatsToStr(signature->beats()), 6.0f);
                        digits(TimeSignatureSequenceEvent::beatsToStr(signature->beatType()), 2.0f);
                    }
                } else if (LinearVisualSequenceEvent* linear = event->asLinearVisualEvent()) {
                    const MusicalCharacter c = linear->symbol();
                    if (isClef(c)) {
                        const Clef shown = toSequenceClef(c);
                        // A clef that changes mid-score is drawn smaller, as engravers do.
                        const float scale = opening ? 1.0f : 0.75f;
                        // A later clef is moved left of its position by 2 * 0.75 = 1.5 spaces, to
                        // stand before what follows. The opening one has its own place at the left
                        // edge.
                        const float clefX = opening ? preambleLeft + 0.6f * space : x - 2.0f * space * scale;
                        glyph(m_symbols, c, QPointF(clefX, stepY(staff, clefStep(shown))), scale, -1, 0);
                    } else if (c != CharNone) {
                        // Bar lines span every staff of the system.
                        for (int s = 0; s < m_staffCount; ++s)
                            glyph(m_symbols, c, QPointF(x, stepY(s, 0)), 1.0f, -1, 1);
                    }
                } else if (VolumeSequenceEvent* volume = event->asVolumeEvent()) {
                    // Step -5 is two and a half spaces below the bottom line.
                    glyph(m_symbols, fromVolume(volume->volume()), QPointF(x, stepY(staff, -5)), 0.9f, -1, 1);
                }
            }
        }
    }
    // A group still open at the end of the score is drawn as well; its stems exist nowhere else
    // yet and would be missing.
    if (!beamGroup.empty())
        beamGroups.push_back(beamGroup);

    // Beams: one straight beam over the group's stems, gently sloped from the first to the last head;
    // a second beam for sixteenths and shorter is left to the flags of each stem's own value.
    for (auto& group : beamGroups) {
        // There is nothing to join, so the stem is drawn at its own length and without a beam.
        if (group.size() == 1) {
            const StemInfo& stem = group.front();
            m_lines.push_back({QLineF(stem.x, stem.headY, stem.x, stem.endY), 0.12f * space, stem.note});
            continue;
        }
        // The first stem's direction holds for the whole group, so that all stems end on the same
        // side.
        const bool up = group.front().up;
        const float sign = up ? -1.0f : 1.0f;
        // The divisor is at least 1, as stems may share one x. Heads 30 apart in height over a
        // distance of 100 would give 0.3, which is held to 0.15.
        const float slope
            = std::clamp((group.back().headY - group.front().headY) / std::max(1.0f, group.back().x - group.front().x),
                -0.15f, 0.15f);
        // The beam clears every head of the group by a full stem.
        float offset = 1e9f;
        // Finds how far the beam has to lie from the sloped line through the first head; 1e9 marks
        // that no value is known yet. With a space of 10, stems up and heads at y 40, 20 and 40,
        // the slope is 0 and the stems need -35, -55 and -35. The furthest, -55, wins and puts the
        // beam at -15, where the middle stem has its 35 and the outer ones 55.
        for (const StemInfo& stem : group) {
            const float lineY = group.front().headY + slope * (stem.x - group.front().x);
            const float needed = stem.headY + sign * stemSpaces * space - lineY;
            offset = up ? std::min(offset == 1e9f ? needed : offset, needed)
                        : std::max(offset == 1e9f ? needed : offset, needed);
        }
        auto beamY = [&](float x) { return group.front().headY + offset + slope * (x - group.front().x); };
        for (const StemInfo& stem : group)
            m_lines.push_back({QLineF(stem.x, stem.headY, stem.x, beamY(stem.x)), 0.12f * space, stem.note});
        const float thickness = 0.5f * space;
        // Fills the beam with strokes 0.12 spaces wide set 0.1 apart, which overlap into a solid
        // bar. They are added towards the heads, so the outer edge stays at the stem ends. Further
        // levels lie 0.75 spaces closer to the heads, which leaves a gap of a quarter space
        // between beams.
        auto beam = [&](float x0, float x1, int level) {
            for (float k = 0.0f; k < thickness; k += 0.1f * space) {
                const float shift = -sign * (k + static_cast<float>(level) * 0.75f * space);
                m_lines.push_back({QLineF(x0, beamY(x0) + shift, x1, beamY(x1) + shift), 0.12f * space, -1});
            }
        };
        beam(group.front().x, group.back().x, 0);
        // Sixteenths and shorter: a beam per level between neighbours that both carry it, and a short
        // hook where only one does.
        for (int level = 1; level < 4; ++level) {
            for (size_t i = 0; i < group.size(); ++i) {
                const NoteVisual& v = group[i].visual;
                // Both neighbours have to carry the level, or the beam would run on to a longer
                // note.
                if (i + 1 < group.size() && (v.hasBeamBegin(level) || v.hasBeamContinue(level))
                    && (group[i + 1].visual.hasBeamContinue(level) || group[i + 1].visual.hasBeamEnd(level)))
                    beam(group[i].x, group[i + 1].x, level);
                if (v.hasBeamForwardHook(level))
                    beam(group[i].x, group[i].x + space, level);
                if (v.hasBeamBackwardHook(level))
                    beam(group[i].x - space, group[i].x, level);
            }
        }
    }

    // The minimum with 0 also covers a score without events, where firstX is still 1e9.
    m_left = std::min(firstX, 0.0f) - 2.0f * space;
    m_right = std::max(lastX, spacing.lastMeasureRightX()) + 2.0f * space;
    m_top = -6.0f * space;
    // Six spaces of room above the first staff and below the last: with a space of 10 and two
    // staves, from -60 to 210.
    m_bottom = bottomLineY(m_staffCount - 1) + 6.0f * space;
    // Staff lines under everything.
    std::vector<Line> staffLines;
    for (int staff = 0; staff < m_staffCount; ++staff) {
        for (int line = 0; line < 5; ++line)
            staffLines.push_back({QLineF(m_left + 2.0f * space, stepY(staff, 2.0f * line), m_right - 2.0f * space,
                                      stepY(staff, 2.0f * line)),
                0.13f * space, -1});
    }
    // Lines are painted in list order, so putting the staff lines in front lets stems, beams and
    // ledger lines cover them.
    m_lines.insert(m_lines.begin(), staffLines.begin(), staffLines.end());
}

// Replaces the earlier offset instead of adding to it.
void RenderNotation::resetBlockYOffsets(float offset)
{
    m_yOffset = offset;
}

namespace {

// Pitches onto one staff: the natural notes in their steps, the others between.
class StaffPitchToPixel : public PitchToPixel
{
public:
    StaffPitchToPixel(const KeySteps& steps, float bottomLineY, float space)
        : m_steps(steps)
        , m_bottomLineY(bottomLineY)
        , m_space(space)
    { }

    // Blends the steps of the two neighbouring semitones, so a sliding pitch moves smoothly. If
    // notes 64 and 65 stand on steps 0 and 1, then 64.5 gives step 0.5, which is 2.5 pixels above
    // the bottom line for a space of 10. At 127 both neighbours are 127, which keeps the lookup
    // within the range of notes.
    float noteNumberToY(float noteNumber) const override
    {
        const float clamped = std::clamp(noteNumber, 0.0f, 127.0f);
        const int low = static_cast<int>(std::floor(clamped));
        const int high = std::min(127, low + 1);
        const float t = clamped - static_cast<float>(low);
        const float step = (1.0f - t) * static_cast<float>(m_steps.stepsForKey(low, 0).step)
            + t * static_cast<float>(m_steps.stepsForKey(high, 0).step);
        return m_bottomLineY - step * 0.5f * m_space;
    }

private:
    // Held by value because the mapping outlives the local steps it is made from in pitchToPixel.
    KeySteps m_steps;
    float m_bottomLineY;
    float m_space;
};

} // namespace

// Builds a mapping from the clef and key of the staff's first bar and from the offset at the time
// of the call. A mapping already handed out does not follow a later clef change or
// resetBlockYOffsets, so it has to be fetched again.
std::shared_ptr<PitchToPixel> RenderNotation::pitchToPixel(int, int staff) const
{
    const int index = std::clamp(staff, 0, static_cast<int>(m_firstSymbols.size()) - 1);
    const StaffSymbols symbols = index >= 0 ? m_firstSymbols[static_cast<size_t>(index)] : StaffSymbols();
    KeySteps steps;
    steps.calculateStepsFromClefs(symbols.fifths, clefOr(symbols.clef, ClefTreble), ClefNone);
    // The same sum as bottomLineY in buildSymbols, plus the offset; the two have to agree or
    // pitches would miss the drawn heads.
    const float bottom
        = (static_cast<float>(std::max(0, index)) * staffDistanceSpaces + 4.0f) * m_params.unitPixels + m_yOffset;
    return std::make_shared<StaffPitchToPixel>(steps, bottom, m_params.unitPixels);
}

QRectF RenderNotation::area() const
{
    return QRectF(m_left, m_top + m_yOffset, m_right - m_left, m_bottom - m_top);
}

// Answers 0 until a prepare has succeeded.
float RenderNotation::songTimeToX(SongTime time, bool endMargin) const
{
    return m_spacing ? m_spacing->interpolateSongTimeToX(time, endMargin) : 0.0f;
}

// The middle line of the first staff, two spaces below its top line at 0.
float RenderNotation::centerLineY() const
{
    return 2.0f * m_params.unitPixels + m_yOffset;
}

float RenderNotation::lineYDistance() const
{
    return m_params.unitPixels;
}

// Leaves the completion as it is, and ignores an index outside the notes.
void RenderNotation::setNoteState(int noteIndex, int state, float quality)
{
    if (noteIndex < 0 || noteIndex >= noteCount())
        return;
    Note& note = m_notes[static_cast<size_t>(noteIndex)];
    note.state = state;
    note.quality = quality;
}

void RenderNotation::addNoteCompletion(int noteIndex, float quality, float completion)
{
    if (noteIndex < 0 || noteIndex >= noteCount() || !std::isfinite(completion))
        return;
    Note& note = m_notes[static_cast<size_t>(noteIndex)];
    // Shares add up and stop at 1: 0.7 followed by 0.5 gives 1. Negative shares count as 0, so
    // completion does not go back.
    note.completion = std::clamp(note.completion + std::max(0.0f, completion), 0.0f, 1.0f);
    note.quality = std::isfinite(quality) ? quality : 0.0f;
    // noteColor ignores the quality while the state is 0, so the first share has to raise it.
    // States set by setNoteState are kept.
    if (note.state == 0)
        note.state = 1;
}

int RenderNotation::noteState(int noteIndex) const
{
    return noteIndex >= 0 && noteIndex < noteCount() ? m_notes[static_cast<size_t>(noteIndex)].state : 0;
}

// Index -1 lands in the plain colour as well, which is how staff lines, clefs and beams are
// painted without a case of their own.
QColor RenderNotation::noteColor(int noteIndex) const
{
    if (noteIndex < 0 || noteIndex >= noteCount() || m_notes[static_cast<size_t>(noteIndex)].state == 0)
        return m_color;
    return UIColors::instance().quality(m_notes[static_cast<size_t>(noteIndex)].quality);
}

int RenderNotation::noteCount() const
{
    return static_cast<int>(m_notes.size());
}

QPointF RenderNotation::noteCenter(int noteIndex) const
{
    if (noteIndex < 0 || noteIndex >= noteCount())
        return {};
    return m_notes[static_cast<size_t>(noteIndex)].center + QPointF(0, m_yOffset);
}

std::vector<char32_t> RenderNotation::codePointsUsed() const
{
    std::vector<char32_t> points;
    for (const Symbol& symbol : m_symbols)
        points.push_back(symbol.codePoint);
    // Sorting has to come first, since std::unique removes only equal neighbours.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// Paints one glyph in the painter's current coordinates, so render shifts the painter beforehand.
// It changes the painter's font and pen and does not restore them.
void RenderNotation::drawSymbol(Context& context, const Symbol& symbol, const QColor& color)
{
    QPainter& painter = context.painter();
    const float space = m_params.unitPixels * symbol.scale;
    // Fonts by size, made once: a frame draws hundreds of glyphs in two or three sizes.
    auto cached
        = std::find_if(m_fonts.begin(), m_fonts.end(), [space](const auto& entry) { return entry.first == space; });
    // Sizes are compared exactly, which works because equal scales always give the same product
    // with unitPixels.
    if (cached == m_fonts.end())
        cached = m_fonts.insert(m_fonts.end(), {space, MusicFont::instance().font(space)});
    if (painter.font() != cached->second)
        painter.setFont(cached->second);
    painter.setPen(color);
    painter.drawText(symbol.origin, MusicFont::text(symbol.codePoint));
    if (m_recordGlyphs) {
        // The box is taken through the painter's transform, so the record holds device coordinates
        // with offset and scrolling included.
        const QRectF box = MusicFont::instance().glyphBox(symbol.codePoint, space).translated(symbol.origin);
        m_drawnGlyphs.push_back({symbol.codePoint, painter.transform().mapRect(box)});
    }
}

void RenderNotation::render(Context& context)
{
    // The record starts anew with each frame; symbols that renderStaffSymbols draws afterwards are
    // added to it.
    m_drawnGlyphs.clear();
    QPainter& painter = context.painter();
    painter.save();
    painter.translate(0, m_yOffset);
    // Only what the view shows, with a margin for wide symbols.
    const QRectF view = context.viewRect();
    const qreal margin = 6.0 * m_params.unitPixels;
    const qreal left = view.left() - margin;
    const qreal right = view.right() + margin;

    for (const Line& line : m_lines) {
        // A staff line may have both ends outside the view and still cross it, so a line is left
        // out only when it lies wholly to one side.
        if (std::max(line.line.x1(), line.line.x2()) < left || std::min(line.line.x1(), line.line.x2()) > right)
            continue;
        // Flat caps end a stroke exactly at its points, so stems do not stick out beyond their
        // beam.
        QPen pen(noteColor(line.noteIndex), line.width, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(line.line);
    }
    for (const Symbol& symbol : m_symbols) {
        // Tested by the origin alone, not the glyph's width; the margin makes up for that.
        if (symbol.origin.x() < left || symbol.origin.x() > right)
            continue;
        drawSymbol(context, symbol, noteColor(symbol.noteIndex));
    }
    painter.restore();
}

// Draws clef, key and, if asked for, the time signature at the left edge of the view, where they
// stay while the music scrolls. The glyphs are collected in a list first, because the plate
// beneath them has to be painted earlier and its width is known only once the last symbol has its
// place.
void RenderNotation::renderStaffSymbols(Context& context, const StaffSymbols& symbols, bool withTime)
{
    const float space = m_params.unitPixels;
    const QRectF view = context.viewRect();
    QPainter& painter = context.painter();
    std::vector<Symbol> shown;
    float x = static_cast<float>(view.left()) + 0.8f * space;
    // The game moves the origin down by the staff's height and a margin of 6 % of the view before it
    // asks for the symbols; they are drawn back onto the staff.
    const float bottom = 4.0f * space + m_yOffset - (4.0f * space + 0.06f * static_cast<float>(view.height()));
    // The staff's height cancels out in bottom: with an offset of 0 and a view 500 high it is -30,
    // and the origin moved down by 4 spaces and 30 brings it back to the bottom line.
    auto stepY = [&](float step) { return bottom - step * space * 0.5f; };
    const Clef clef = clefOr(symbols.clef, ClefTreble);
    glyph(shown, fromSequenceClef(clef), QPointF(x, stepY(clefStep(clef))), 1.0f, -1, 0);
    x += 3.2f * space;
    const int fifths = std::clamp(symbols.fifths, -7, 7);
    for (int k = 0; k < std::abs(fifths); ++k) {
        const int s = (fifths > 0 ? sharpSteps[k] : flatSteps[k]) + clefKeyShift(clef);
        glyph(shown, fifths > 0 ? accidentalSharpGlyph : accidentalFlatGlyph, QPointF(x, stepY(s)), 1.0f, -1, 0);
        x += 1.0f * space;
    }
    if (withTime && symbols.timeSignature) {
        x += 0.5f * space;
        const auto& signature = *symbols.timeSignature;
        if (signature.hasSymbol()) {
            glyph(shown, signature.symbol(), QPointF(x, stepY(4)), 1.0f, -1, 0);
        } else {
            // Both numbers start at the same x, aligned left, unlike the centred ones in the
            // score.
            for (const auto& [number, step] :
                {std::pair{signature.beats(), 6.0f}, std::pair{signature.beatType(), 2.0f}}) {
                float digitX = x;
                for (uint p : TimeSignatureSequenceEvent::beatsToStr(number).toUcs4()) {
                    glyph(shown, p, QPointF(digitX, stepY(step)), 1.0f, -1, 0);
                    digitX += static_cast<float>(MusicFont::instance().glyphBox(p, space).width()) + 0.1f * space;
                }
            }
        }
        x += 2.5f * space;
    }
    // A plate that hides the music scrolling under the symbols, fading out to the right.
    const QRectF plate(view.left(), bottom - 7.0 * space, x - view.left() + space, 10.0 * space);
    // The fade covers the last space of the plate; the part before it is filled solid, so the two
    // meet without overlapping.
    QLinearGradient fade(plate.right() - space, 0, plate.right(), 0);
    fade.setColorAt(0, UIColors::instance().background);
    QColor clear = UIColors::instance().background;
    // Fades to the background colour at zero alpha rather than to another colour, so no tint
    // appears on the way.
    clear.setAlpha(0);
    fade.setColorAt(1, clear);
    painter.fillRect(plate.adjusted(0, 0, -space, 0), UIColors::instance().background);
    painter.fillRect(QRectF(plate.right() - space, plate.top(), space, plate.height()), fade);
    painter.setPen(QPen(m_color, 0.13 * space));
    // The plate has covered the staff lines, so they are drawn again on top of it, and the symbols
    // after them.
    for (int line = 0; line < 5; ++line)
        painter.drawLine(QLineF(plate.left(), stepY(2.0f * line), plate.right(), stepY(2.0f * line)));
    for (const Symbol& symbol : shown)
        drawSymbol(context, symbol, m_color);
}

} // namespace Playfield
