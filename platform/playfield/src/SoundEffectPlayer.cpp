#include <Playfield/GameDataPaths.h>
#include <Playfield/SoundEffectPlayer.h>

#include <Basalt/Trace.h>

namespace Playfield {

SoundEffectPlayer::SoundEffectPlayer()
{
    m_paths.insert("applause", GameDataPaths::audioApplausePath());
    m_paths.insert("click", GameDataPaths::audioClickPath());
}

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
    ++m_plays[purpose];
    const QString path = m_paths.value(purpose);
    Basalt::Trace::info("SoundEffectPlayer::play # %s %s", purpose.constData(), path.toUtf8().constData());
    return !path.isEmpty();
}

} // namespace Playfield
