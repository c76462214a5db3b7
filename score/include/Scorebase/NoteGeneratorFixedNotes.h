#pragma once

#include <Scorebase/NoteGenerator.h>
#include <Scorebase/scorebase_export.h>

#include <Mathic/RandomUniform.h>

#include <vector>

namespace Scorebase {

// A random walk over a fixed list of allowed notes: each note is at most the maximum jump away, in
// the list's order, from the one before; the same note again is allowed.
//
// Settings (JSON):
//   "subtype"          "open-strings": the instrument's four lowest strings a fifth apart;
//                      "from-score": the notes of the first part of "score-file", in the order they
//                      first appear, transposed
//   "score-file"       the MusicXML file, relative to the directory given to configure
//   "start-from-note"  index of the first note; -1 (the default) for a random one
//   "max-jump"         largest step in the list between two notes, above 0 (default 2); one beyond
//                      the list's length is lowered to it
class SCOREBASE_EXPORT NoteGeneratorFixedNotes : public NoteGenerator
{
public:
    // The walk is seeded from the clock, so generators made at different moments walk differently.
    NoteGeneratorFixedNotes();
    NoteGeneratorFixedNotes(const NoteGeneratorFixedNotes& other);
    NoteGeneratorFixedNotes& operator=(const NoteGeneratorFixedNotes& other);
    ~NoteGeneratorFixedNotes() override;

    [[nodiscard]] bool configure(const QString& directory, const QJsonObject& json,
        const Voicebook::InstrumentId& instrument, int transpose) override;
    int nextNote() override;

    // Without a check: a jump beyond the list's length is limited to it when notes are drawn.
    void setMaxJump(int maxJump);
    // Appended unless the note is already allowed.
    void addAllowedNote(int note);
    const std::vector<int>& allowedNotes() const { return m_allowedNotes; }

private:
    // False, with a trace, when the score does not parse or holds no notes.
    [[nodiscard]] bool createFromScore(const QString& directory, QString file, int transpose);
    void createOpenStrings(int first, int interval, int count);
    int nextIndex();

    std::vector<int> m_allowedNotes;
    int m_currentIndex = -1;
    int m_maxJump = 1;
    int m_startFromNote = -1;
    Mathic::RandomUniform m_random;
};

} // namespace Scorebase
