#pragma once

#include <Playfield/playfield_export.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

namespace Playfield {

using GameBackgroundId = QByteArray;

// One background of the catalogue: its id and its definition, a JSON object whose "layers" array lists
// the image layers back to front (each with "filename" and an optional "scroll-speed"). A plain value.
class PLAYFIELD_EXPORT GameBackground
{
public:
    GameBackground() = default;
    GameBackground(GameBackgroundId id, QJsonObject definition);

    const GameBackgroundId& id() const { return m_id; }
    const QJsonObject& definition() const { return m_definition; }
    // The "layers" array; empty when the definition has none.
    QJsonArray layers() const;
    bool isEmpty() const { return m_definition.isEmpty(); }

private:
    GameBackgroundId m_id;
    QJsonObject m_definition;
};

} // namespace Playfield
