#pragma once

#include <Playfield/GameBackground.h>
#include <Playfield/playfield_export.h>

#include <QHash>
#include <QString>

#include <vector>

namespace Playfield {

// The catalogue of game backgrounds, read from a JSON file of the form
//   {"backgrounds": {"<id>": {"layers": [{"filename": "${backgrounds}/far.png", "scroll-speed": 0.1}, ...]}}}
// (by default backgrounds/backgrounds.json of the assets). GUI thread.
class PLAYFIELD_EXPORT GameBackgrounds
{
public:
    static QString defaultCatalogPath();

    // Replaces the catalogue with the file's. False, traced and the catalogue left empty, when the file
    // cannot be read or is not such an object; entries that are not objects are skipped with a warning.
    [[nodiscard]] bool load(const QString& path);
    void add(const GameBackground& background);

    // The background of the id; an empty one, traced, for an id the catalogue does not hold.
    [[nodiscard]] const GameBackground& get(const GameBackgroundId& id) const;
    bool contains(const GameBackgroundId& id) const { return m_index.contains(id); }
    // In the order they were added (a loaded file's by id).
    std::vector<GameBackgroundId> ids() const;

private:
    std::vector<GameBackground> m_backgrounds;
    QHash<GameBackgroundId, size_t> m_index;
};

} // namespace Playfield
