#include <Playfield/GameplayContainer.h>

#include <Playfield/GameStatePlayerNote.h>

#include <Scorebase/SequenceTrack.h>

#include <algorithm>

namespace Playfield {

void GameplayContainer::pushBack(std::shared_ptr<GameStateChange> change)
{
    if (change)
        m_changes.push_back(std::move(change));
}

float GameplayContainer::calculateAverageQuality(const Scorebase::SequenceTrack& track)
{
    const size_t notes = track.playableNotes().size();
    std::vector<float> best(notes, 0.0f);
    for (const auto& change : m_changes) {
        const auto* note = dynamic_cast<const GameStatePlayerNote*>(change.get());
        if (!note || note->noteIndex() < 0 || size_t(note->noteIndex()) >= notes)
            continue;
        float& quality = best[size_t(note->noteIndex())];
        quality = std::max(quality, std::clamp(note->weakestQuality(), 0.0f, 1.0f));
    }
    double sum = 0.0;
    for (float quality : best)
        sum += quality;
    m_averageQuality = notes == 0 ? 0.0f : float(sum / double(notes));
    return m_averageQuality;
}

} // namespace Playfield
