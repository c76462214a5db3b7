#pragma once

#include <Playfield/playfield_export.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

namespace Audioweave {
class DSPNetwork;
}

namespace Playfield {

// The short sounds of the screens (the applause of a finished game, the sound a dialog opens with),
// by purpose, played by the audio graph's sample player while its driver runs, channel for channel.
// It counts what was asked, so tests and traces see it without sound.
class PLAYFIELD_EXPORT SoundEffectPlayer
{
public:
    SoundEffectPlayer();
    ~SoundEffectPlayer();

    void setNetwork(std::shared_ptr<Audioweave::DSPNetwork> network) { m_network = std::move(network); }

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    void setSound(const QByteArray& purpose, const QString& path);
    QString soundPath(const QByteArray& purpose) const;

    // False when effects are off or nothing is known for the purpose.
    bool play(const QByteArray& purpose);
    int playCount(const QByteArray& purpose) const { return m_plays.value(purpose); }

private:
    std::shared_ptr<Audioweave::DSPNetwork> m_network;
    bool m_enabled = true;
    QMap<QByteArray, QString> m_paths;
    QMap<QByteArray, int> m_plays;
};

} // namespace Playfield
