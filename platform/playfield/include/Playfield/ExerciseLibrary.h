#pragma once

#include <Playfield/UserContext.h>
#include <Playfield/playfield_export.h>

#include <Voicebook/InstrumentId.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace Audioweave {
class DSPNetwork;
}
namespace Userwell {
class Client;
class Document;
} // namespace Userwell

namespace Playfield {

class GameplayContext;

// What the frame's exercise list shows and starts: the client's exercises with each one's best result
// and maximum from the results database, and the gameplay context for a game of one of them. The
// client stays the caller's. GUI thread.
class PLAYFIELD_EXPORT ExerciseLibrary
{
public:
    struct Entry
    {
        std::shared_ptr<Userwell::Document> document;
        QByteArray id;
        QString title;
        bool userScore = false;
        // Best points of a game played to the end, the latest maximum, games played to the end; 0 when
        // the exercise has none.
        int bestPoints = 0;
        int maximum = 0;
        int games = 0;
    };

    // The instruments a player can choose: violin, viola, cello, flute, piano and the two guitars.
    static std::vector<Voicebook::InstrumentId> offeredInstruments();

    explicit ExerciseLibrary(Userwell::Client* client);

    // Rescans the client's folders and reads the results again.
    void refresh();
    // Reads the results again without rescanning (after a game was recorded).
    void refreshResults();
    const std::vector<Entry>& entries() const { return m_entries; }
    // Null for an index outside entries().
    const Entry* entry(int index) const;
    int indexOf(const QByteArray& id) const;

    // A context for a game of the entry: its nodes and title, the player and instrument, the audio
    // source (the graph's input collector unless given) and the graph. Empty, traced, for an index
    // outside entries(). The song is loaded by the game's factory.
    [[nodiscard]] std::shared_ptr<GameplayContext> createContext(int index, const UserContext& user,
        std::shared_ptr<Audioweave::DSPNetwork> dsp, const QByteArray& audioSourceId = QByteArray()) const;

private:
    Userwell::Client* m_client;
    std::vector<Entry> m_entries;
};

} // namespace Playfield
