#pragma once

#include <Hearken/MatchScoreToFFTBase.h>

#include <Scorebase/TimedNotes.h>

#include <vector>

namespace Hearken {

// A matcher that hears nothing: updateTime() alone makes it report every note as played perfectly,
// for automatic play and demonstrations. With rotating errors the notes cycle through perfect,
// 0.25 s late, sharp by half a quarter tone and missed, so every kind of feedback can be seen.
class HEARKENMATCH_EXPORT MatchScoreToFFTFake : public MatchScoreToFFTBase
{
public:
    // pitchReportsPerSecond: how often a sounding note gets a pitch (or tremolo) report.
    MatchScoreToFFTFake(const Scorebase::TimedNotes& notes, float pitchReportsPerSecond);

    void setRotateErrors(bool rotate) { m_rotateErrors = rotate; }
    bool rotateErrors() const { return m_rotateErrors; }

    void updateTime(double songSeconds) override;
    double firstFilledTimeOfCurrentNotes() const override { return -1.0; }
    int maxOverToneCount() const override { return 1; }
    std::shared_ptr<Signalry::FFTDriver> fftDriver() const override { return {}; }

    static constexpr float lateSeconds = 0.25f;
    static constexpr float missedAfterSeconds = 0.5f;

private:
    enum class Error { none, late, sharp, missed };

    struct Note
    {
        double begin = 0.0;
        double end = 0.0;
        float frequency = 0.0f;
        bool tremolo = false;
        bool started = false;
        bool done = false;
        double lastReport = 0.0;
    };

    Error errorOf(size_t index) const;
    void update(size_t index, double songSeconds);

    std::vector<Note> m_notes;
    float m_reportSeconds;
    bool m_rotateErrors = false;
    size_t m_first = 0;
};

} // namespace Hearken
