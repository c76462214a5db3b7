#pragma once

#include <Audioweave/Module.h>
#include <Audioweave/audioweave_export.h>
#include <Basalt/TimeStamp.h>
#include <Patterns/NotCopyable.h>

#include <QString>

#include <cstdint>
#include <memory>

namespace Audioweave {

// Plays audio files (click, applause, test input) into its outputs. playSample only queues a
// request: a loader thread of the player reads the file (once; files are kept for the next time)
// and hands the ready note to the audio thread, which starts it at its next block. So playSample
// may be called from any thread, the audio thread included: it never waits, allocates or reads.
// Files at other rates than 44100 Hz are played at their own speed.
class AUDIOWEAVE_EXPORT ModuleSamplePlayer : public Module, private Patterns::NotCopyable
{
public:
    static constexpr int voiceCount = 32;

    class AUDIOWEAVE_EXPORT NoteParameters
    {
    public:
        NoteParameters() = default;
        explicit NoteParameters(QString path, float gain = 1.0f);

        void setPath(const QString& path) { m_path = path; }
        void setGain(float gain) { m_gain = gain; }
        // Playback speed; 2 plays an octave higher and half as long.
        void setSpeed(float speed) { m_speed = speed; }
        // The file's channel that is played (a channel beyond the file's plays its last one).
        void setSampleChannel(int channel) { m_sampleChannel = channel; }
        // The output it goes to; -1 (the default) plays it on every output.
        void setTargetChannel(int channel) { m_targetChannel = channel; }
        void setLoop(bool loop) { m_loop = loop; }
        // Zero (the default): at the next block; otherwise at that host time.
        void setStartTime(Basalt::TimeStamp time) { m_startTime = time; }

        const QString& path() const { return m_path; }
        float gain() const { return m_gain; }
        float speed() const { return m_speed; }
        int sampleChannel() const { return m_sampleChannel; }
        int targetChannel() const { return m_targetChannel; }
        bool loop() const { return m_loop; }
        Basalt::TimeStamp startTime() const { return m_startTime; }

    private:
        QString m_path;
        float m_gain = 1.0f;
        float m_speed = 1.0f;
        int m_sampleChannel = 0;
        int m_targetChannel = -1;
        bool m_loop = false;
        Basalt::TimeStamp m_startTime;
    };

    // What playSample tells at once; the file is read later.
    struct NoteInfo
    {
        std::uint64_t noteId = 0; // 0 when the request was not queued
        bool queued = false;
    };

    ModuleSamplePlayer();
    ~ModuleSamplePlayer() override;

    NoteInfo playSample(const NoteParameters& parameters);
    NoteInfo playSample(const QByteArray& pathUtf8, float gain, float speed, int sampleChannel, int targetChannel,
        bool loop, Basalt::TimeStamp startTime);
    // Stops every note at the next block.
    void stopAll();

    // Notes that are sounding (read on any thread; for tests and dumps).
    int playingCount() const;
    // Blocks until every request queued so far was loaded or refused (tests).
    bool waitUntilLoaded(int timeoutMilliseconds);

    [[nodiscard]] bool prepare(int& inputs, int& outputs) override;
    void process(float** in, float** out, int frames, const CallbackTime& time) override;
    void dumpInfo(FILE* file) const override;
    [[nodiscard]] bool stop() override;

private:
    class D;
    std::unique_ptr<D> d;
};

} // namespace Audioweave
