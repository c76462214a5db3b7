/*
 * Looks up a sound file by its purpose and plays it through the audio network. The constructor
 * fills in two purposes, and setSound() adds others or replaces them.
 */
#include <Playfield/GameDataPaths.h>
#include <Playfield/SoundEffectPlayer.h>

#include <Audioweave/DSPNetwork.h>
#include <Audioweave/ModuleSamplePlayer.h>
#include <Basalt/Trace.h>

namespace Playfield {

SoundEffectPlayer::SoundEffectPlayer()
{
    m_paths.insert("applause", GameDataPaths::audioApplausePath());
    m_paths.insert("click", GameDataPaths::audioClickPath());
}

SoundEffectPlayer::~SoundEffectPlayer() = default;

void SoundEffectPlayer::setSound(const QByteArray& purpose, const QString& path)
{
    m_paths.insert(purpose, path);
}

QString SoundEffectPlayer::soundPath(const QByteArray& purpose) const
{
    return m_paths.value(purpose);
}

bool SoundEffectPlayer::play(const QByteArray& purpose)
{
    if (!m_enabled)
        return false;
    // Counted before the path and the network are looked at, so this is the number of requests
    // made while enabled, not of sounds heard.
    ++m_plays[purpose];
    const QString path = m_paths.value(purpose);
    Basalt::Trace::info("SoundEffectPlayer::play # %s %s", purpose.constData(), path.toUtf8().constData());
    if (path.isEmpty())
        return false;
    // Without a network or driver nothing is played, yet the result is still true: it tells that
    // playing is enabled and a path is known.
    if (m_network && m_network->driver()) {
        // Left and right as the file has them; a mono file plays its one channel on both.
        for (int channel = 0; channel < 2; ++channel) {
            Audioweave::ModuleSamplePlayer::NoteParameters note(path, 0.8f);
            note.setSampleChannel(channel);
            note.setTargetChannel(channel);
            m_network->samplePlayer()->playSample(note);
        }
    }
    return true;
}

} // namespace Playfield
