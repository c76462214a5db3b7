#pragma once

#include <Scorebase/KeySteps.h>
#include <Scorebase/NoteVisual.h>
#include <Scorebase/SequenceSpacing.h>

#include <QByteArray>

#include <array>
#include <vector>

namespace Scorebase {

// Scratch state of one collision pass: the notes of one column, track and staff, grouped into
// chords, and the staff steps of the clef and key reached.
class SequenceSpacing::OverlappingContext
{
public:
    static constexpr int MaximumChordsTogether = 32;

    struct Chord
    {
        int take = 0;
        // The chord's first note first.
        std::vector<const NoteSequenceEvent*> notes;
    };

    // The vertical extent of a chord in staff spaces, y growing downwards.
    struct ChordSpace
    {
        QByteArray toString() const;

        float noteTop = 0.0f;
        float noteBottom = 0.0f;
        float stemTop = 0.0f;
        float stemBottom = 0.0f;
        NoteVisual::Stem stem = NoteVisual::StemNone;
    };

    explicit OverlappingContext(const Params& params);

    void notesToChords();
    ChordSpace chordSpace(const Chord& chord, const KeySteps& steps) const;
    bool hasMultipleTakes() const;
    // How far apart two chords must move, in units: 0 when they do not meet.
    static float calculateCollisionResolutionAsLines(const ChordSpace& first, const ChordSpace& second);

    std::vector<const NoteSequenceEvent*> m_notes;
    int m_chordCount = 0;
    std::array<Chord, MaximumChordsTogether> m_chords;
    Params m_params;
    // The steps of the staff being visited; the pass keeps one table per staff.
    const KeySteps* m_steps = nullptr;
    // Per-entry debug lines are built only when someone reads them.
    bool m_traceDebug = false;
};

} // namespace Scorebase
