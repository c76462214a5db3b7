#pragma once

#include <Playfield/GameOptions.h>
#include <Playfield/UserContext.h>
#include <Playfield/playfield_export.h>

#include <Toneforge/InstrumentDefinitionId.h>
#include <Voicebook/InstrumentId.h>

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace Audioweave {
class DSPNetwork;
}
namespace Scorebase {
class SequenceTrack;
class Song;
class SongTimeStructure;
} // namespace Scorebase
namespace Userwell {
class DocumentNode;
}

namespace Playfield {

class GameControlWidget;
class GameplayContainer;

// Everything one game of one exercise works on: the exercise's document nodes (0 the exercise, 1 a
// practice task), the song and its melody track, the live options, the player, the audio source, the
// record of the game and a few presentation settings. Held by shared pointers and used on the GUI
// thread; a running game reads it from the audio thread too, so nothing may change it while a game
// runs except through the game.
class PLAYFIELD_EXPORT GameplayContext
{
public:
    using ReplayFactory = std::function<QWidget*(GameControlWidget*)>;

    GameplayContext();
    virtual ~GameplayContext();
    GameplayContext(const GameplayContext&) = delete;
    GameplayContext& operator=(const GameplayContext&) = delete;

    // A context for another game of the same exercise: options and user context by value, the same
    // nodes, audio source and audio graph, the song deep-copied (so the copy's song, melody and time
    // structure can change without touching this one), and a new empty gameplay container.
    virtual std::shared_ptr<GameplayContext> copy() const;

    // The song; with melodyFromFirstTrack its first track becomes the melody (sequence()).
    void setSong(std::shared_ptr<Scorebase::Song> song, bool melodyFromFirstTrack);
    const std::shared_ptr<Scorebase::Song>& song() const { return m_song; }
    // The melody track the player plays; empty without a song.
    const std::shared_ptr<Scorebase::SequenceTrack>& sequence() const { return m_sequence; }
    void setSequence(std::shared_ptr<Scorebase::SequenceTrack> track) { m_sequence = std::move(track); }
    // The song's time structure; empty without a song.
    std::shared_ptr<Scorebase::SongTimeStructure> timing() const;
    // The song's length in seconds of real time at the options' speed factor.
    double totalSeconds() const;
    // The first tempo in quarters per minute and the count-in length in sixteenths.
    void getInitialTempoNominal(float& quartersPerMinute, int& countInSixteenths) const;
    bool tempoFlattened() const { return m_tempoFlattened; }
    void setTempoFlattened(bool flattened) { m_tempoFlattened = flattened; }
    // The bytes of the score file the song was read from.
    const QByteArray& scoreBytes() const { return m_scoreBytes; }
    void setScoreBytes(const QByteArray& bytes) { m_scoreBytes = bytes; }

    GameOptions& options() { return m_options; }
    const GameOptions& options() const { return m_options; }
    const UserContext& userContext() const { return m_userContext; }
    void setUserContext(const UserContext& context) { m_userContext = context; }
    const std::shared_ptr<GameplayContainer>& gameplayContainer() const { return m_container; }

    // The exercise (0) and practice task (1) nodes; empty for an index without a node.
    std::shared_ptr<Userwell::DocumentNode> node(int index) const;
    int nodeCount() const { return int(m_nodes.size()); }
    void setNodes(std::vector<std::shared_ptr<Userwell::DocumentNode>> nodes) { m_nodes = std::move(nodes); }

    // The audio-graph module whose output channel 0 the game listens to ("file:..." for test input).
    const QByteArray& audioSourceId() const { return m_audioSourceId; }
    void setAudioSourceId(const QByteArray& id) { m_audioSourceId = id; }
    // The audio graph the game plays into; empty for a game that must not make sound (the estimate).
    const std::shared_ptr<Audioweave::DSPNetwork>& dsp() const { return m_dsp; }
    void setDsp(std::shared_ptr<Audioweave::DSPNetwork> dsp) { m_dsp = std::move(dsp); }

    const Voicebook::InstrumentId& instrument() const { return m_instrument; }
    void setInstrument(const Voicebook::InstrumentId& instrument) { m_instrument = instrument; }
    const QString& exerciseTitle() const { return m_exerciseTitle; }
    void setExerciseTitle(const QString& title) { m_exerciseTitle = title; }

    float pointMultiplier() const { return m_pointMultiplier; }
    void setPointMultiplier(float multiplier) { m_pointMultiplier = multiplier; }
    // Points are reduced (by the game's own rule) when set.
    bool pointReduction() const { return m_pointReduction; }
    void setPointReduction(bool on) { m_pointReduction = on; }

    // The synthesizer instrument chosen for a purpose ("click"); the default when none was chosen.
    Toneforge::InstrumentDefinitionId synthInstrument(
        const QByteArray& key, const Toneforge::InstrumentDefinitionId& defaultId) const;
    void setSynthInstrument(const QByteArray& key, const Toneforge::InstrumentDefinitionId& id);

    bool withCountdown() const { return m_withCountdown; }
    void setWithCountdown(bool on) { m_withCountdown = on; }
    bool showCountdown() const { return m_showCountdown; }
    void setShowCountdown(bool on) { m_showCountdown = on; }
    int melodyView() const { return m_melodyView; }
    void setMelodyView(int view) { m_melodyView = view; }
    // Nonzero: no congratulations animation and no click warning at the end.
    int noCongratulations() const { return m_noCongratulations; }
    void setNoCongratulations(int value) { m_noCongratulations = value; }

    QColor getColor(const QString& key, const QColor& defaultColor) const;
    void setColor(const QString& key, const QColor& color);

    const QByteArray& backgroundId() const { return m_backgroundId; }
    void setBackgroundId(const QByteArray& id) { m_backgroundId = id; }
    // "${assets}", "${backgrounds}", "${images}" and "${buttons}" replaced by their folders.
    QString resolvePathVariables(const QString& path) const;

    // The framework calls it when the player asks for a replay of the game just played.
    void setReplayFactory(ReplayFactory factory) { m_replayFactory = std::move(factory); }
    const ReplayFactory& replayFactory() const { return m_replayFactory; }

private:
    std::vector<std::shared_ptr<Userwell::DocumentNode>> m_nodes;
    std::shared_ptr<Scorebase::Song> m_song;
    std::shared_ptr<Scorebase::SequenceTrack> m_sequence;
    QByteArray m_scoreBytes;
    bool m_tempoFlattened = false;
    GameOptions m_options;
    UserContext m_userContext;
    std::shared_ptr<GameplayContainer> m_container;
    QByteArray m_audioSourceId;
    std::shared_ptr<Audioweave::DSPNetwork> m_dsp;
    Voicebook::InstrumentId m_instrument;
    QString m_exerciseTitle;
    float m_pointMultiplier = 1.0f;
    bool m_pointReduction = false;
    QHash<QByteArray, Toneforge::InstrumentDefinitionId> m_synthInstruments;
    bool m_withCountdown = true;
    bool m_showCountdown = true;
    int m_melodyView = 0;
    int m_noCongratulations = 0;
    QHash<QString, QColor> m_colors;
    QByteArray m_backgroundId;
    ReplayFactory m_replayFactory;
};

} // namespace Playfield
