#include <Playfield/GameBackground.h>
#include <Playfield/GameBackgrounds.h>

#include <Playfield/GameDataPaths.h>

#include <Basalt/Trace.h>

#include <QFile>
#include <QJsonDocument>

#include <algorithm>

using Basalt::Trace;

namespace Playfield {

namespace {

// A catalogue is a short list of names; anything larger is not one.
constexpr qint64 maxCatalogBytes = 4 * 1024 * 1024;

} // namespace

GameBackground::GameBackground(GameBackgroundId id, QJsonObject definition)
    : m_id(std::move(id))
    , m_definition(std::move(definition))
{ }

QJsonArray GameBackground::layers() const
{
    return m_definition.value(QStringLiteral("layers")).toArray();
}

QString GameBackgrounds::defaultCatalogPath()
{
    return GameDataPaths::backgroundPath(QStringLiteral("backgrounds.json"));
}

bool GameBackgrounds::load(const QString& path)
{
    m_backgrounds.clear();
    m_index.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxCatalogBytes) {
        Trace::error("GameBackgrounds::load # Cannot read %s", qPrintable(path));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonValue backgrounds = document.object().value(QStringLiteral("backgrounds"));
    if (!document.isObject() || !backgrounds.isObject()) {
        Trace::error("GameBackgrounds::load # %s is no background catalogue: %s", qPrintable(path),
            qPrintable(error.errorString()));
        return false;
    }
    QStringList keys = backgrounds.toObject().keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        const QJsonValue value = backgrounds.toObject().value(key);
        if (!value.isObject()) {
            Trace::warning("GameBackgrounds::load # Skipping background %s of %s: not an object", qPrintable(key),
                qPrintable(path));
            continue;
        }
        add(GameBackground(key.toUtf8(), value.toObject()));
    }
    return true;
}

void GameBackgrounds::add(const GameBackground& background)
{
    const auto found = m_index.constFind(background.id());
    if (found != m_index.constEnd()) {
        m_backgrounds[*found] = background;
        return;
    }
    m_index.insert(background.id(), m_backgrounds.size());
    m_backgrounds.push_back(background);
}

const GameBackground& GameBackgrounds::get(const GameBackgroundId& id) const
{
    static const GameBackground none;
    const auto found = m_index.constFind(id);
    if (found == m_index.constEnd()) {
        Trace::error("GameBackgrounds::get # No background [%s]", id.constData());
        return none;
    }
    return m_backgrounds[*found];
}

std::vector<GameBackgroundId> GameBackgrounds::ids() const
{
    std::vector<GameBackgroundId> ids;
    for (const auto& background : m_backgrounds)
        ids.push_back(background.id());
    return ids;
}

} // namespace Playfield
