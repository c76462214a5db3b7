/*
 * Holds what one game is set up with: the song, the sequence to play, options, colours,
 * instruments and document nodes, plus values derived from them. Tempo and duration are answered
 * through timing(), which is null without a song, so those methods have fallbacks of their own. A
 * copy gets its own song and tracks and takes over the other settings by assignment.
 */
#include <Playfield/GameplayContext.h>

#include <Playfield/GameDataPaths.h>
#include <Playfield/GameplayContainer.h>

#include <Audioweave/DSPNetwork.h>
#include <Basalt/Trace.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/SongTimeStructure.h>
#include <Userwell/DocumentNode.h>

#include <algorithm>
#include <cmath>

using Basalt::Trace;

namespace Playfield {

namespace {

// A song of its own with the same time structure and a clone of every track.
std::shared_ptr<Scorebase::Song> deepCopy(const Scorebase::Song& song)
{
    auto copy = std::make_shared<Scorebase::Song>();
    *copy->timing() = *song.timing();
    for (size_t i = 0; i < song.trackCount(); ++i)
        copy->addTrack(song.track(i)->clone());
    return copy;
}

} // namespace

GameplayContext::GameplayContext()
    : m_container(std::make_shared<GameplayContainer>())
{ }

GameplayContext::~GameplayContext() = default;

std::shared_ptr<GameplayContext> GameplayContext::copy() const
{
    // The constructor gives the copy a new, empty gameplay container, so the changes collected
    // during the played game stay behind.
    auto other = std::make_shared<GameplayContext>();
    other->m_nodes = m_nodes;
    if (m_song) {
        other->m_song = deepCopy(*m_song);
        // deepCopy adds the clones in track order, so the index where m_sequence is found also
        // finds its clone. The copy's sequence is then a track of the copy's own song, as it was
        // in the original.
        for (size_t i = 0; i < m_song->trackCount(); ++i) {
            if (m_song->track(i) == m_sequence)
                other->m_sequence = other->m_song->track(i);
        }
    }
    // Reached when there is no song or the sequence is not one of its tracks; it then needs a
    // clone of its own.
    if (m_sequence && !other->m_sequence)
        other->m_sequence = m_sequence->clone();
    other->m_scoreBytes = m_scoreBytes;
    other->m_tempoFlattened = m_tempoFlattened;
    other->m_options = m_options;
    other->m_userContext = m_userContext;
    other->m_audioSourceId = m_audioSourceId;
    other->m_dsp = m_dsp;
    other->m_instrument = m_instrument;
    other->m_exerciseTitle = m_exerciseTitle;
    other->m_pointMultiplier = m_pointMultiplier;
    other->m_pointReduction = m_pointReduction;
    other->m_synthInstruments = m_synthInstruments;
    other->m_withCountdown = m_withCountdown;
    other->m_showCountdown = m_showCountdown;
    other->m_melodyView = m_melodyView;
    other->m_noCongratulations = m_noCongratulations;
    other->m_colors = m_colors;
    other->m_backgroundId = m_backgroundId;
    // The replay factory belongs to the game that was played, not to the copy.
    return other;
}

void GameplayContext::setSong(std::shared_ptr<Scorebase::Song> song, bool melodyFromFirstTrack)
{
    // Dropping the song drops the sequence too. With a song but melodyFromFirstTrack false, the
    // sequence stays as it was.
    m_song = std::move(song);
    if (!m_song)
        m_sequence.reset();
    else if (melodyFromFirstTrack)
        m_sequence = m_song->track(0);
}

std::shared_ptr<Scorebase::SongTimeStructure> GameplayContext::timing() const
{
    return m_song ? m_song->timing() : nullptr;
}

double GameplayContext::totalSeconds() const
{
    const auto structure = timing();
    if (!structure)
        return 0.0;
    // Playing slower takes longer: at a speed factor of 0.5, a song of 60 seconds lasts 120.
    return structure->songDurationSeconds() / double(m_options.speedFactor());
}

void GameplayContext::getInitialTempoNominal(float& quartersPerMinute, int& countInSixteenths) const
{
    // Both outputs are set before the early return, so the caller gets usable values even without
    // a song.
    quartersPerMinute = Scorebase::SongTimeStructure::defaultQuartersPerMinute;
    countInSixteenths = 0;
    const auto structure = timing();
    if (!structure)
        return;
    quartersPerMinute = structure->firstTempo().quartersPerMinute();
    const auto signature = structure->firstTimeSignature();
    const int firstBar = m_sequence ? m_sequence->firstBarWithNotes(true) : 0;
    // The two bars before the first notes are not counted. With a first bar of 5 and 16 sixteenths
    // to the bar the result is 3 * 16 = 48; a first bar of 2 or less gives 0.
    const int bars = std::max(firstBar - 2, 0);
    countInSixteenths = signature.sixteenths() * bars;
}

std::shared_ptr<Userwell::DocumentNode> GameplayContext::node(int index) const
{
    // An index out of range is answered with null, so callers can probe for a node without knowing
    // how many there are.
    if (index < 0 || index >= int(m_nodes.size()))
        return nullptr;
    return m_nodes[size_t(index)];
}

Toneforge::InstrumentDefinitionId GameplayContext::synthInstrument(
    const QByteArray& key, const Toneforge::InstrumentDefinitionId& defaultId) const
{
    return m_synthInstruments.value(key, defaultId);
}

void GameplayContext::setSynthInstrument(const QByteArray& key, const Toneforge::InstrumentDefinitionId& id)
{
    m_synthInstruments.insert(key, id);
}

QColor GameplayContext::getColor(const QString& key, const QColor& defaultColor) const
{
    return m_colors.value(key, defaultColor);
}

void GameplayContext::setColor(const QString& key, const QColor& color)
{
    m_colors.insert(key, color);
}

QString GameplayContext::resolvePathVariables(const QString& path) const
{
    QString resolved = path;
    // Each replacement covers all occurrences and works on the result of the one before. A path
    // without variables comes back unchanged.
    resolved.replace(QStringLiteral("${assets}"), GameDataPaths::assetRoot());
    resolved.replace(QStringLiteral("${backgrounds}"), GameDataPaths::backgroundPath(QString()).chopped(1));
    resolved.replace(QStringLiteral("${images}"), GameDataPaths::imagePath(QString()).chopped(1));
    resolved.replace(QStringLiteral("${buttons}"), GameDataPaths::buttonPath(QString()).chopped(1));
    return resolved;
}

} // namespace Playfield
