#pragma once

#include <Playfield/HearkenType.h>
#include <Playfield/playfield_export.h>

#include <QString>

#include <vector>

namespace Playfield {

// How one game is played: what accompanies the player, which clock runs the song, how fast, how it is
// scored and listened to, and test and capture switches. A plain value: a game copies the options it
// started with, the pre-game dialog edits the context's live ones.
class PLAYFIELD_EXPORT GameOptions
{
public:
    enum Accompaniment : int {
        AccompanimentMetronome = 1,
        AccompanimentDemo = 2,
        AccompanimentPiano = 4,
    };
    enum Timing : int {
        TimingFollowClick = 0,
        TimingWalkThrough = 1,
    };

    // The set of Accompaniment bits.
    int accompaniment() const { return m_accompaniment; }
    void setAccompaniment(int accompaniment) { m_accompaniment = accompaniment; }
    bool hasAccompaniment(int bit) const { return (m_accompaniment & bit) != 0; }
    void toggleAccompaniment(int bit) { m_accompaniment ^= bit; }

    int timing() const { return m_timing; }
    void setTiming(int timing) { m_timing = timing; }

    // 1 plays at the written tempo.
    float speedFactor() const { return m_speedFactor; }
    // False, traced, and the factor unchanged, for a value that is not a finite number above 0: the
    // song clock would stop, run backwards or become NaN.
    [[nodiscard]] bool setSpeedFactor(float factor);

    // Above 0 it replaces the context's point multiplier.
    float pointMultiplierOverride() const { return m_pointMultiplierOverride; }
    void setPointMultiplierOverride(float multiplier) { m_pointMultiplierOverride = multiplier; }

    HearkenType hearkenType() const { return m_hearkenType; }
    void setHearken(HearkenType type) { m_hearkenType = type; }
    // Matcher counts; negative means the matcher's default.
    int matcherCount1() const { return m_matcherCount1; }
    void setMatcherCount1(int count) { m_matcherCount1 = count; }
    int matcherCount2() const { return m_matcherCount2; }
    void setMatcherCount2(int count) { m_matcherCount2 = count; }

    float a4Frequency() const { return m_a4Frequency; }
    void setA4Frequency(float frequency) { m_a4Frequency = frequency; }

    // A sound file that replaces the microphone; empty for the microphone.
    const QString& testInputFile() const { return m_testInputFile; }
    void setTestInputFile(const QString& path) { m_testInputFile = path; }

    bool recordGameplay() const { return m_recordGameplay; }
    void setRecordGameplay(bool on) { m_recordGameplay = on; }
    bool captureFrames() const { return m_captureFrames; }
    void setCaptureFrames(bool on) { m_captureFrames = on; }
    bool removeTempoChanges() const { return m_removeTempoChanges; }
    void setRemoveTempoChanges(bool on) { m_removeTempoChanges = on; }
    bool clickWarning() const { return m_clickWarning; }
    void setClickWarning(bool on) { m_clickWarning = on; }
    bool dumpGraph() const { return m_dumpGraph; }
    void setDumpGraph(bool on) { m_dumpGraph = on; }
    bool debug() const { return m_debug; }
    void setDebug(bool on) { m_debug = on; }

    // 1 linear notation spacing, anything else compressed.
    int notationSpacing() const { return m_notationSpacing; }
    void setNotationSpacing(int spacing) { m_notationSpacing = spacing; }
    // 1 for no zoom.
    float zoomFactor() const { return m_zoomFactor; }
    void setZoomFactor(float factor) { m_zoomFactor = factor; }
    // Render options of the game's views; the first is the main view (0 notation, 1 cave).
    const std::vector<int>& entries() const { return m_entries; }
    void setEntries(std::vector<int> entries) { m_entries = std::move(entries); }
    int renderOption() const { return m_entries.empty() ? 0 : m_entries.front(); }

    bool operator==(const GameOptions& other) const = default;

private:
    int m_accompaniment = AccompanimentMetronome | AccompanimentPiano;
    int m_timing = TimingFollowClick;
    float m_speedFactor = 1.0f;
    float m_pointMultiplierOverride = 0.0f;
    HearkenType m_hearkenType = 0;
    int m_matcherCount1 = -1;
    int m_matcherCount2 = -1;
    float m_a4Frequency = 440.0f;
    QString m_testInputFile;
    bool m_recordGameplay = false;
    bool m_captureFrames = false;
    bool m_removeTempoChanges = false;
    bool m_clickWarning = true;
    bool m_dumpGraph = false;
    bool m_debug = false;
    int m_notationSpacing = 0;
    float m_zoomFactor = 1.0f;
    std::vector<int> m_entries;
};

} // namespace Playfield
