/*
 * Keeps the listeners of a score matcher and passes its findings on to them: a note heard, a
 * tremolo or pitch reading, a missed note. Adding a listener hands out an id, which is what
 * removes it again. Matchers built on this class call the report methods, which fall silent once
 * the matcher is stopped.
 */
#include <Hearken/MatchScoreToFFTBase.h>

namespace Hearken {

MatchScoreToFFTBase::Listener::~Listener() = default;

MatchScoreToFFTBase::~MatchScoreToFFTBase() = default;

KorvCore::ListenerId MatchScoreToFFTBase::appendListener(std::shared_ptr<Listener> listener)
{
    if (!listener) {
        Basalt::Trace::error("MatchScoreToFFTBase::appendListener # Empty listener");
        return {};
    }
    // The id's value doubles as the key in the list, so removal needs no table of its own. A
    // negative result from add counts as a refusal, and the caller then gets an empty id.
    const KorvCore::ListenerId id = KorvCore::ListenerId::next();
    if (m_listeners.add(std::move(listener), int64_t(id.value())) < 0)
        return {};
    return id;
}

bool MatchScoreToFFTBase::removeListener(KorvCore::ListenerId id)
{
    return id.isValid() && m_listeners.remove(int64_t(id.value()));
}

void MatchScoreToFFTBase::reportNoteOn(int noteIndex, float timeOffset, float played, float expected, bool lenient)
{
    if (isStopped())
        return;
    m_listeners.forEach([&](const std::shared_ptr<Listener>& l) { l->noteOn(noteIndex, timeOffset, played, expected, lenient); });
}

void MatchScoreToFFTBase::reportTremolo(int noteIndex, float played, float expected, float extra)
{
    if (isStopped())
        return;
    m_listeners.forEach([&](const std::shared_ptr<Listener>& l) { l->tremolo(noteIndex, played, expected, extra); });
}

void MatchScoreToFFTBase::reportPitch(int noteIndex, float played, float expected, float weight)
{
    if (isStopped())
        return;
    m_listeners.forEach([&](const std::shared_ptr<Listener>& l) { l->pitch(noteIndex, played, expected, weight); });
}

void MatchScoreToFFTBase::reportMissedNote(int noteIndex)
{
    if (isStopped())
        return;
    m_listeners.forEach([&](const std::shared_ptr<Listener>& l) { l->missedNote(noteIndex); });
}

} // namespace Hearken
