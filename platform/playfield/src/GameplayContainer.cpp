/*
 * Collects the changes a game reports and boils them down to one average quality between 0 and 1.
 * The calculation walks the stored changes twice: first to find how far the game got, then to keep
 * the best quality of each note reached. The result is stored as well as returned.
 */
#include <Playfield/GameplayContainer.h>

#include <Playfield/GameStateMissedNote.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePlayerNote.h>
#include <Playfield/GameStatePlayerNoteTremolo.h>

#include <Scorebase/SequenceTrack.h>

#include <algorithm>

namespace Playfield {

namespace {

// Gives -1 for a change that carries no note index; the caller filters that out with its test for
// index >= 0.
int reportedNoteIndex(const GameStateChange& change)
{
    if (const auto* note = dynamic_cast<const GameStatePlayerNote*>(&change))
        return note->noteIndex();
    if (const auto* missed = dynamic_cast<const GameStateMissedNote*>(&change))
        return missed->noteIndex();
    if (const auto* pitch = dynamic_cast<const GameStatePitch*>(&change))
        return pitch->noteIndex();
    if (const auto* tremolo = dynamic_cast<const GameStatePlayerNoteTremolo*>(&change))
        return tremolo->noteIndex();
    return -1;
}

} // namespace

void GameplayContainer::pushBack(std::shared_ptr<GameStateChange> change)
{
    // Null is dropped here because calculateAverageQuality dereferences the entries without
    // testing them.
    if (change)
        m_changes.push_back(std::move(change));
}

float GameplayContainer::calculateAverageQuality(const Scorebase::SequenceTrack& track)
{
    // The game numbers the notes it times (ties and chords merged), never more than the track's
    // playable notes; every note it reached was reported, played or missed.
    const int limit = int(track.playableNotes().size());
    int notes = 0;
    for (const auto& change : m_changes) {
        const int index = reportedNoteIndex(*change);
        if (index >= 0 && index < limit)
            notes = std::max(notes, index + 1);
    }
    // Notes that were reached but not played keep 0 and pull the average down: a highest index of
    // 3 gives four slots, and qualities 1.0 and 0.5 with two misses average 0.375.
    std::vector<float> best(size_t(notes), 0.0f);
    for (const auto& change : m_changes) {
        const auto* note = dynamic_cast<const GameStatePlayerNote*>(change.get());
        if (!note || note->noteIndex() < 0 || note->noteIndex() >= notes)
            continue;
        float& quality = best[size_t(note->noteIndex())];
        // When a note was reported more than once, its best report counts.
        quality = std::max(quality, std::clamp(note->weakestQuality(), 0.0f, 1.0f));
    }
    double sum = 0.0;
    for (float quality : best)
        sum += quality;
    m_averageQuality = notes == 0 ? 0.0f : float(sum / double(notes));
    return m_averageQuality;
}

} // namespace Playfield
