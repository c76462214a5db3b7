#pragma once

#include <Mathic/RectT.h>
#include <Mathic/Vector2T.h>
#include <Playfield/RenderObject.h>
#include <Tunetrail/tunetrail_export.h>

#include <QJsonObject>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Playfield {
class GameBackgrounds;
class GameplayContext;
} // namespace Playfield

namespace Tunetrail {

struct BackgroundBlob
{
    std::int32_t graphic = 0;
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    float angle = 0.0f;
};

struct BackgroundCell
{
    void add(const BackgroundBlob& blob) { blobs.push_back(blob); }
    std::vector<BackgroundBlob> blobs;
};

struct BackgroundGraphic
{
    bool isValid() const { return !name.isEmpty() && size > 0.0f; }
    QPixmap pixmap;
    QString name;
    float size = 100.0f;
};

// A decorative background: rotated graphics ("blobs") scattered loosely over the song's length, kept
// in a grid of cells so that only the cells in view are drawn. Must be held by a shared pointer (the
// image loads keep a weak one).
class TUNETRAIL_EXPORT RenderBlobBackground : public Playfield::RenderObject,
                                              public std::enable_shared_from_this<RenderBlobBackground>
{
public:
    using Mode = int;
    static constexpr Mode ModeGraphics = 0;
    static constexpr Mode ModeBoxes = 1;

    RenderBlobBackground();
    ~RenderBlobBackground() override;

    // Loads the context's background from the catalogue (the default catalogue in the first form)
    // and fills the song's length at 400 px/s and a view 1000 high, the blobs scaled by the given
    // factor. False, traced, without a
    // definition.
    [[nodiscard]] bool prepare(std::shared_ptr<Playfield::GameplayContext> context, double scale);
    [[nodiscard]] bool prepare(
        const Playfield::GameBackgrounds& catalogue, std::shared_ptr<Playfield::GameplayContext> context, double scale);
    void setMode(Mode mode) { m_mode = mode; }
    void render(Context& context) override;
    const char* typeName() const override { return "RenderBlobBackground"; }

    std::uint64_t blobCount();
    std::uint64_t cellCount() const { return m_rows * m_columns; }
    std::uint64_t occupiedCellCount();
    int loadedGraphicsCount() const { return m_loadedGraphics; }
    int graphicsCount() const { return int(m_graphics.size()); }

    // A grid of the given cells; for the tests and for prepare.
    void setGrid(float cellWidth, float cellHeight, std::uint64_t rows, std::uint64_t columns);
    void fillWithBlobs(const Mathic::RectT<float>& area, float radius);
    // The cells around a rectangle, clamped to the grid (into the visible-cells vector).
    const std::vector<BackgroundCell*>& queryCells(float x0, float y0, float x1, float y1, float margin);
    static const BackgroundBlob* findClosestBlob(
        const Mathic::Vector2T<float>& point, float distance, const std::vector<BackgroundCell*>& cells);

private:
    // False, traced, for a definition without graphics.
    [[nodiscard]] bool loadBlobBackground(const QJsonObject& definition);
    std::uint64_t clampIndex(float value, std::uint64_t count) const;

    std::shared_ptr<Playfield::GameplayContext> m_context;
    double m_scale = 1.0;
    float m_viewMargin = 200.0f;
    Mode m_mode = ModeGraphics;
    int m_loadedGraphics = 0;
    std::vector<BackgroundGraphic> m_graphics;
    float m_cellWidth = 1.0f;
    float m_cellHeight = 1.0f;
    std::uint64_t m_rows = 0;
    std::uint64_t m_columns = 0;
    std::vector<BackgroundCell> m_cells;
    std::vector<BackgroundCell*> m_visibleCells;
};

} // namespace Tunetrail
