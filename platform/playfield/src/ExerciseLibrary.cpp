#include <Playfield/ExerciseLibrary.h>

#include <Playfield/GameDataPaths.h>
#include <Playfield/GameplayContext.h>

#include <Audioweave/DSPNetwork.h>
#include <Basalt/Trace.h>
#include <Userwell/Client.h>
#include <Userwell/Document.h>
#include <Userwell/ResultsStore.h>
#include <Voicebook/Instruments.h>

#include <QHash>

using Basalt::Trace;

namespace Playfield {

std::vector<Voicebook::InstrumentId> ExerciseLibrary::offeredInstruments()
{
    using Voicebook::Instruments;
    return {Instruments::violinId(), Instruments::violaId(), Instruments::celloId(), Instruments::fluteId(),
        Instruments::pianoId(), Instruments::acousticGuitarId(), Instruments::classicalGuitarId()};
}

ExerciseLibrary::ExerciseLibrary(Userwell::Client* client)
    : m_client(client)
{ }

void ExerciseLibrary::refresh()
{
    m_entries.clear();
    if (!m_client) {
        Trace::warning("ExerciseLibrary::refresh # No client, no exercises");
        return;
    }
    m_client->refresh();
    for (const auto& document : m_client->documents()) {
        Entry entry;
        entry.document = document;
        entry.id = document->id();
        entry.title = document->title();
        entry.userScore = document->isUserDocument();
        m_entries.push_back(entry);
    }
    refreshResults();
}

void ExerciseLibrary::refreshResults()
{
    Userwell::ResultsStore store;
    if (!store.open(GameDataPaths::resultsDatabasePath()))
        return;
    QHash<QByteArray, Userwell::BestResult> best;
    for (const auto& result : store.bestResults())
        best.insert(result.exerciseId, result);
    for (Entry& entry : m_entries) {
        const Userwell::BestResult result = best.value(entry.id);
        entry.bestPoints = result.bestPoints;
        entry.maximum = result.maximum;
        entry.games = result.games;
    }
}

const ExerciseLibrary::Entry* ExerciseLibrary::entry(int index) const
{
    return index >= 0 && index < int(m_entries.size()) ? &m_entries[size_t(index)] : nullptr;
}

int ExerciseLibrary::indexOf(const QByteArray& id) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return int(i);
    }
    return -1;
}

std::shared_ptr<GameplayContext> ExerciseLibrary::createContext(int index, const UserContext& user,
    std::shared_ptr<Audioweave::DSPNetwork> dsp, const QByteArray& audioSourceId) const
{
    const Entry* chosen = entry(index);
    if (!chosen) {
        Trace::error("ExerciseLibrary::createContext # No exercise %d", index);
        return nullptr;
    }
    auto context = std::make_shared<GameplayContext>();
    context->setNodes(chosen->document->nodes());
    context->setExerciseTitle(chosen->title);
    context->setUserContext(user);
    context->setInstrument(user.instrument());
    context->setAudioSourceId(audioSourceId.isEmpty() ? Audioweave::DSPNetwork::inCollectId() : audioSourceId);
    context->setDsp(std::move(dsp));
    return context;
}

} // namespace Playfield
