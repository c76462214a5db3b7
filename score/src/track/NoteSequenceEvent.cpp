/*
 * Plays, edits, measures and stores a single note. In playback, start sends the note-on and works
 * out the end time, update compares that time with the song clock, and finish sends the note-off;
 * m_playing links the three. The key that sounds comes from playNoteNumber, which can replace the
 * written key by an open string or its harmonic. Fingerings and trill marks are kept in the visual
 * or expression and again in the DOM nodes, so each edit of them changes both places.
 */
#include <Scorebase/EventDOMNodes.h>
#include <Scorebase/NoteSequenceEvent.h>
#include <Scorebase/SequenceTrackMetaData.h>
#include <Scorebase/SongTimeStructure.h>

#include <Basalt/Trace.h>
#include <Toneforge/NoteOn.h>
#include <Voicebook/Instruments.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Scorebase {

using Basalt::Trace;
using Toneforge::Expression;
using Toneforge::NoteNumber;
using Voicebook::InstrumentId;
using Voicebook::Instruments;

namespace {

// Articulations that shorten the sound, as code points of their symbols.
constexpr int32_t staccato = 0x1D17C;
constexpr int32_t staccatissimo = 0x1D17E;

using OpenStrings = std::array<int, 4>;

// Open strings, the highest (string 1) first; null for an instrument without a table.
const OpenStrings* openStrings(const InstrumentId& instrument)
{
    // The tables are static, so the pointer handed out stays valid after the call. Values are MIDI
    // key numbers, a fifth (7) apart.
    static constexpr OpenStrings violin = {76, 69, 62, 55};
    static constexpr OpenStrings viola = {69, 62, 55, 48};
    static constexpr OpenStrings cello = {57, 50, 43, 36};
    if (instrument == Instruments::celloId())
        return &cello;
    if (instrument == Instruments::violaId())
        return &viola;
    if (instrument == Instruments::violinId())
        return &violin;
    return nullptr;
}

// Semitones above the open string of the natural harmonics 1 to 4.
int harmonicInterval(int harmonic)
{
    // Harmonic n divides the string into n + 1 parts, so 1 is the octave and 2 the octave plus a
    // fifth. A value outside 1 to 4 adds nothing and leaves the plain open string.
    switch (harmonic) {
    case 1:
        return 12;
    case 2:
        return 19;
    case 3:
        return 24;
    case 4:
        return 28;
    default:
        return 0;
    }
}

} // namespace

NoteSequenceEvent::NoteSequenceEvent() = default;

NoteSequenceEvent::NoteSequenceEvent(
    int channel, NoteNumber noteNumber, float velocity, const NoteVisual& visual, QChar step)
    : m_channel(channel)
    , m_noteNumber(noteNumber)
    , m_velocity(velocity)
    , m_visual(visual)
    , m_step(step)
{ }

NoteSequenceEvent::~NoteSequenceEvent() = default;

NoteSequenceEvent* NoteSequenceEvent::asNoteEvent()
{
    // SequenceTrack recognises notes by this non-null answer, and notesAt relies on it for its
    // static cast.
    return this;
}

std::shared_ptr<SequenceTrack::Event> NoteSequenceEvent::clone() const
{
    return std::make_shared<NoteSequenceEvent>(*this);
}

const NoteVisual* NoteSequenceEvent::noteVisual() const
{
    return &m_visual;
}

unsigned int NoteSequenceEvent::type() const
{
    return TypeNote;
}

int NoteSequenceEvent::staff() const
{
    return m_visual.staff;
}

void NoteSequenceEvent::setStaff(int staff)
{
    m_visual.staff = staff;
}

void NoteSequenceEvent::setVelocity(float velocity)
{
    // The clamp loses what lies outside 0 to 1: raising 0.9 by 0.3 gives 1.0, and lowering that by
    // 0.3 gives 0.7, not 0.9.
    m_velocity = std::clamp(velocity, 0.0f, 1.0f);
}

bool NoteSequenceEvent::isPlayableNote() const
{
    // The closing note of a tremolo makes no sound of its own; start, update and finish all skip
    // it.
    return m_expression.tremoloType != Expression::TremoloStop;
}

void NoteSequenceEvent::transpose(int semitones)
{
    m_noteNumber = NoteNumber(int(m_noteNumber) + semitones);
}

float NoteSequenceEvent::pitch(float a4) const
{
    return Toneforge::NoteOn::keyToFrequencyF(float(int(m_noteNumber)), a4);
}

// ---------------------------------------------------------------------------------------------------
// Sounding keys

// The score reader names a string only for a note coloured as an open string, so such a note plays
// the open string (or its harmonic) whatever its written pitch; an instrument without such strings
// plays what is written.
NoteNumber NoteSequenceEvent::playNoteNumber(const InstrumentId& instrument) const
{
    // Testing for the table here keeps harmonicsNoteNumber from logging an error and returning key
    // 0 for an instrument without one.
    if (m_expression.string == Expression::NoString || !openStrings(instrument))
        return m_noteNumber;
    return harmonicsNoteNumber(instrument);
}

NoteNumber NoteSequenceEvent::playNoteNumber(const SequenceTrack& track) const
{
    return playNoteNumber(track.metaData().instrumentId());
}

NoteNumber NoteSequenceEvent::harmonicsNoteNumber(const InstrumentId& instrument) const
{
    // Each failure below logs an error and returns key 0, so a caller that needs a real key must
    // first make sure of the string and the instrument.
    if (m_expression.string == Expression::NoString && m_expression.harmonic == 0) {
        Trace::error("NoteSequenceEvent::harmonicsNoteNumber # This note lacks harmonics information");
        return NoteNumber(0);
    }
    const OpenStrings* strings = openStrings(instrument);
    if (!strings) {
        Trace::error("NoteSequenceEvent::harmonicsNoteNumber # Unsupported instrument: %s", instrument.c_str());
        return NoteNumber(0);
    }
    const int index = int(m_expression.string) - 1;
    if (index < 0 || index > 3) {
        Trace::error("NoteSequenceEvent::harmonicsNoteNumber # Invalid string index: %u", unsigned(index));
        return NoteNumber(0);
    }
    // On a violin, string 2 with harmonic 1 gives 69 + 12 = 81; without a harmonic it gives 69.
    return NoteNumber((*strings)[size_t(index)] + harmonicInterval(m_expression.harmonic));
}

NoteNumber NoteSequenceEvent::stringNoteNumber(const InstrumentId& instrument, Expression::String string)
{
    const OpenStrings* strings = openStrings(instrument);
    if (!strings) {
        Trace::warning("NoteSequenceEvent::stringNoteNumber # Unsupported instrument \"%s\"", instrument.c_str());
        return NoteNumber(57);
    }
    // Strings count from 1 and the table from 0. A string below 1 wraps to a huge unsigned value,
    // so like one above 4 it ends at index 3, the lowest string.
    const unsigned index = std::min(unsigned(int(string) - 1), 3u);
    return NoteNumber((*strings)[index]);
}

// ---------------------------------------------------------------------------------------------------
// Playback

int NoteSequenceEvent::activeChannel(const SequenceTrack& track) const
{
    // Channel 0 means that the note has none of its own and follows the track.
    return m_channel != 0 ? m_channel : track.channel();
}

// A slurred note sounds for its whole length, a plain one for most of it, a staccato one for less.
float NoteSequenceEvent::soundingDuration() const
{
    // The articulation is tested before the slur, so a staccato note under a slur is still
    // shortened. A quarter, 4 sixteenths, sounds for 2.4 as staccato, 1.2 as staccatissimo, 4
    // under a slur and 3.8 otherwise.
    const float duration = durationSixteenths();
    if (m_expression.articulation == staccato)
        return duration * 0.6f;
    if (m_expression.articulation == staccatissimo)
        return duration * 0.3f;
    if (m_expression.hasSlurBeginOrContinue())
        return duration;
    return duration * 0.95f;
}

void NoteSequenceEvent::start(
    SequenceTrack& track, SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer)
{
    if (!isPlayableNote())
        return;
    // A note that continues a tie sounds on from the note before it.
    if (!m_expression.hasTiedEnd()) {
        track.sendNoteOn(synthesizer, activeChannel(track), playNoteNumber(track), m_velocity,
            m_frequencyOffsetMultiplier, m_expression);
    }
    // Set for a tied continuation too, although no note-on was sent: finish sends the note-off
    // only while this is true, and the last note of a tie has to end the sound the first one
    // began.
    m_playing = true;
    // The end is counted from the written begin time and not from the moment of this call, so a
    // late start does not lengthen the note.
    m_endTime = structure.timeAfterDuration(beginTime(), soundingDuration());
}

void NoteSequenceEvent::update(
    SequenceTrack& track, SongTimeStructure& structure, Toneforge::SynthesizerBase& synthesizer)
{
    // The comparison is strict, so a note whose end equals the current song time goes on until a
    // later update.
    if (isPlayableNote() && m_playing && m_endTime < structure.currentSongTime())
        finish(track, structure, synthesizer);
}

void NoteSequenceEvent::finish(SequenceTrack& track, SongTimeStructure&, Toneforge::SynthesizerBase& synthesizer)
{
    if (!isPlayableNote())
        return;
    // A tie that begins here carries the sound into the next note, which ends it.
    if (!m_expression.hasTiedBegin() && m_playing)
        track.sendNoteOff(synthesizer, activeChannel(track), playNoteNumber(track), m_velocity);
    // Cleared even when a tie holds the sound, so that update does not finish this note again and
    // a second finish sends no further note-off.
    m_playing = false;
}

std::vector<std::shared_ptr<NoteSequenceEvent>> NoteSequenceEvent::notesAt(
    SequenceTrack& track, bool sortByNoteNumber, SongTime time, float tolerance)
{
    std::vector<std::shared_ptr<NoteSequenceEvent>> notes;
    track.forAllEvents([&](const std::shared_ptr<SequenceTrack::Event>& event) {
        if (!event->asNoteEvent())
            return;
        const SongTime& begin = event->beginTime();
        // The bar must match exactly, so the tolerance, which includes its limit, does not reach
        // across a bar line: a note at the very end of bar 3 is not found from the start of bar 4.
        if (begin.bar == time.bar && std::fabs(begin.sixteenth - time.sixteenth) <= tolerance)
            notes.push_back(std::static_pointer_cast<NoteSequenceEvent>(event));
    });
    if (sortByNoteNumber) {
        // Notes with equal numbers may come out in any order, as std::sort is not stable. Without
        // sorting, the notes keep the order of the track.
        std::sort(notes.begin(), notes.end(),
            [](const auto& a, const auto& b) { return a->noteNumberInt() < b->noteNumberInt(); });
    }
    return notes;
}

// ---------------------------------------------------------------------------------------------------
// Edits

void NoteSequenceEvent::addFingering(int finger, NoteVisual::InfoPlacement placement)
{
    // The visual and the DOM nodes each hold the fingering; changing only one would let them
    // disagree.
    m_visual.addFingering(finger, placement, 0);
    domNodes().addFingeringToTechnicals(finger, placement);
}

void NoteSequenceEvent::removeFingerings()
{
    m_visual.clearFingerings();
    // A fingering can be stored as a direction or as a technical node, so both kinds are removed.
    domNodes().removeNodes(EventDOMNodes::DirectionFingering);
    domNodes().removeNodes(EventDOMNodes::TechnicalFingering);
}

void NoteSequenceEvent::removeTrillMark()
{
    m_expression.removeTrillMark();
    domNodes().removeNodes(EventDOMNodes::TrillMark);
}

void NoteSequenceEvent::removeWavyLine()
{
    m_expression.removeTrillWavyContinue();
    domNodes().removeNodes(EventDOMNodes::WavyLine);
}

// ---------------------------------------------------------------------------------------------------
// Comparison, layout and byte form

bool NoteSequenceEvent::isIdentical(const SequenceTrack::Event& other) const
{
    const auto* note = dynamic_cast<const NoteSequenceEvent*>(&other);
    return note && equalsCore(other) && m_channel == note->m_channel && m_noteNumber == note->m_noteNumber
        && m_velocity == note->m_velocity && m_step == note->m_step && m_visual.staff == note->m_visual.staff
        && m_visual.take == note->m_visual.take;
}

SequenceTrack::Event::VisualXRange NoteSequenceEvent::visualXRange() const
{
    const NoteVisual& v = m_visual;
    // Room to the left and right of the note's position. The steps build on each other: the
    // arpeggio adds 1.0 to the left after any accidental has been allowed for, and the grace
    // factor comes last so that it scales everything before it. A plain arpeggiated note thus has
    // 1.65 on the left.
    VisualXRange range(0.65f, 0.65f);
    if (v.dotted)
        range.right = 1.0f;
    // A lone flagged note needs room for its flag on the stem's side.
    if (v.chordBaseId == 0 && !v.hasBeams() && v.hasFlag()) {
        if (v.stem == NoteVisual::StemUp)
            range.expandRight(1.0f);
        else if (v.stem == NoteVisual::StemDown)
            range.expandLeft(1.0f);
    }
    if (v.accidental == NoteVisual::AccidentalSharp)
        range.expandLeft(1.75f);
    else if (v.hasAccidental())
        range.expandLeft(1.25f);
    if (v.arpeggiate)
        range.left += 1.0f;
    if (v.grace)
        range = range * 1.2f;
    return range;
}

void NoteSequenceEvent::write(Wirepack::WriteStream& stream) const
{
    // The order and widths here must match read, as the fields are written without names. The step
    // takes 32 bits in the stream, and read narrows it to the 16 bits of a QChar.
    writeCore(stream);
    stream.writeStrId(m_instrumentDefinitionId);
    stream.write<int32_t>(m_channel);
    stream.write<int32_t>(m_noteNumber);
    stream.write<float>(m_frequencyOffsetMultiplier);
    stream.write<float>(m_velocity);
    stream.write<uint32_t>(m_step.unicode());
    m_visual.write(stream);
    m_expression.write(stream);
}

// A bad identifier length leaves the identifier empty and the reading goes on behind it; the visual
// and the expression tell whether the record was complete.
bool NoteSequenceEvent::read(Wirepack::ReadStream& stream)
{
    if (!readCore(stream))
        return false;
    (void)stream.readStrId(m_instrumentDefinitionId);
    m_channel = stream.read<int32_t>();
    m_noteNumber = NoteNumber(stream.read<int32_t>());
    m_frequencyOffsetMultiplier = stream.read<float>();
    m_velocity = stream.read<float>();
    m_step = QChar(char16_t(stream.read<uint32_t>()));
    return m_visual.read(stream) && m_expression.read(stream);
}

} // namespace Scorebase
