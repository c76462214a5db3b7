/*
 * Scatters blobs of random size and angle over a scene as wide as the song is long, and paints
 * those near the visible area as pictures or plain boxes. Preparing reads the background
 * definition, requests the images, lays a uniform grid over the scene and fills it. The same grid
 * query serves the distance test while filling and the choice of cells while painting; both reuse
 * one member vector. Images arrive through callbacks, and picture mode paints nothing until all
 * have answered.
 */
#include <Tunetrail/RenderBlobBackground.h>

#include <Basalt/Trace.h>
#include <Mathic/RandomUniform.h>
#include <Playfield/GameBackgrounds.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/Painter.h>
#include <Widgetry/ImageCache.h>

#include <QJsonArray>
#include <QPainter>

#include <cmath>
#include <mutex>

using namespace Playfield;

namespace Tunetrail {

namespace {

// Pixels per second of song and the height of the scene the game shows.
constexpr float songPixelsPerSecond = 400.0f;
constexpr float viewHeight = 1000.0f;
// Cells and blobs past this many are not made: a huge radius scale or song must not exhaust memory.
constexpr std::uint64_t maxCells = 1u << 20;

// Made at the first call and never deleted, so it outlives the backgrounds that use it. The once
// flag guards the creation only.
Mathic::RandomUniform& sharedRandom()
{
    static std::once_flag once;
    static Mathic::RandomUniform* random = nullptr;
    std::call_once(once, [] { random = new Mathic::RandomUniform(Mathic::RandomUniform::randomSeed()); });
    return *random;
}

} // namespace

RenderBlobBackground::RenderBlobBackground() = default;

RenderBlobBackground::~RenderBlobBackground() = default;

bool RenderBlobBackground::prepare(std::shared_ptr<GameplayContext> context, double scale)
{
    GameBackgrounds catalogue;
    if (!catalogue.load(GameBackgrounds::defaultCatalogPath())) {
        Basalt::Trace::error("RenderBlobBackground::prepare # No background catalogue");
        return false;
    }
    return prepare(catalogue, std::move(context), scale);
}

// The context is stored first, because loadBlobBackground resolves file names through it. After a
// false return the grid and its blobs are still those from before the call.
bool RenderBlobBackground::prepare(
    const GameBackgrounds& catalogue, std::shared_ptr<GameplayContext> context, double scale)
{
    m_context = std::move(context);
    m_scale = scale;
    if (!m_context)
        return false;
    const GameBackground& background = catalogue.get(m_context->backgroundId());
    if (background.isEmpty() || !loadBlobBackground(background.definition()))
        return false;
    const float radius = float(background.definition().value(QStringLiteral("radius")).toDouble(50.0) * m_scale);
    // The negated comparison refuses NaN along with zero and negative values. The radius becomes a
    // divisor and a loop step below.
    if (!(radius > 0.0f) || !std::isfinite(radius)) {
        Basalt::Trace::error("RenderBlobBackground::prepare # Invalid radius %.2f", double(radius));
        return false;
    }
    const float width = float(m_context->totalSeconds()) * songPixelsPerSecond;
    const float cell = 2.0f * radius;
    // A song of 180 s is 72000 pixels wide; with radius 50 the cells are 100 wide, which gives 720
    // columns and 10 rows. A song of no length gives no columns, and the query and fill loops skip
    // such a grid.
    const auto columns = std::uint64_t(std::ceil(std::max(0.0f, width) / cell));
    const auto rows = std::uint64_t(std::ceil(viewHeight / cell));
    if (rows * columns > maxCells) {
        Basalt::Trace::error(
            "RenderBlobBackground::prepare # Too many cells: %llu", (unsigned long long)(rows * columns));
        return false;
    }
    setGrid(cell, cell, rows, columns);
    fillWithBlobs(Mathic::RectT<float>(0.0f, 0.0f, width, viewHeight), radius);
    return true;
}

bool RenderBlobBackground::loadBlobBackground(const QJsonObject& definition)
{
    const QJsonArray graphics = definition.value(QStringLiteral("graphics")).toArray();
    m_graphics.clear();
    m_loadedGraphics = 0;
    if (graphics.isEmpty()) {
        Basalt::Trace::error("RenderBlobBackground::loadBlobBackground # No graphics");
        return false;
    }
    for (const QJsonValue& value : graphics) {
        const QJsonObject entry = value.toObject();
        BackgroundGraphic graphic;
        graphic.name = entry.value(QStringLiteral("name")).toString();
        graphic.size = float(entry.value(QStringLiteral("size")).toDouble(100.0));
        if (!graphic.isValid()) {
            Basalt::Trace::error(
                "RenderBlobBackground::loadBlobBackground # Invalid graphic [%s]", qPrintable(graphic.name));
            continue;
        }
        m_graphics.push_back(graphic);
    }
    auto cache = Widgetry::ImageCache::instance();
    // A picture may arrive after this object is gone, hence the weak pointer. It works only while
    // a shared_ptr owns the object; otherwise each lock fails and no picture is stored.
    std::weak_ptr<RenderBlobBackground> self = weak_from_this();
    for (size_t i = 0; i < m_graphics.size(); ++i) {
        const QJsonObject entry = graphics.at(qsizetype(i)).toObject();
        const QString path = m_context->resolvePathVariables(entry.value(QStringLiteral("filename")).toString());
        cache->load(path, [self, i, path](const QImage& image, bool ok) {
            if (!ok)
                Basalt::Trace::error(
                    "RenderBlobBackground::loadBlobBackground # Could not load image %s", qPrintable(path));
            auto background = self.lock();
            if (!background || i >= background->m_graphics.size())
                return;
            // A failed load is counted too, so one bad file does not hold the counter below the
            // size of the list and keep the whole background hidden.
            background->m_graphics[i].pixmap.convertFromImage(image);
            ++background->m_loadedGraphics;
        });
    }
    return !m_graphics.empty();
}

void RenderBlobBackground::setGrid(float cellWidth, float cellHeight, std::uint64_t rows, std::uint64_t columns)
{
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    m_rows = rows;
    m_columns = columns;
    // The old cells go with their blobs, and pointers to them in m_visibleCells would dangle, so
    // that list is emptied as well.
    m_cells.assign(size_t(rows * columns), BackgroundCell());
    m_visibleCells.clear();
}

// Negative values and NaN give 0. Large ones are cut to half a cell below the count before
// truncation: 12.3 of 10 becomes 9.5 and then 9. A count of 0 also gives 0, which is no valid
// index, so callers test for an empty grid first.
std::uint64_t RenderBlobBackground::clampIndex(float value, std::uint64_t count) const
{
    if (!(value >= 0.0f))
        return 0;
    return std::uint64_t(std::min(double(value), double(count) - 0.5));
}

// The returned reference is to a member that the next query overwrites, and its pointers hold only
// until setGrid runs again.
const std::vector<BackgroundCell*>& RenderBlobBackground::queryCells(
    float x0, float y0, float x1, float y1, float margin)
{
    m_visibleCells.clear();
    if (m_rows == 0 || m_columns == 0)
        return m_visibleCells;
    const std::uint64_t c0 = clampIndex((x0 - margin) / m_cellWidth, m_columns);
    // Adding 0.999 takes in the next cell unless the edge lies at the very start of one. With
    // cells of 100, an edge at 250 gives 3.499 and so column 3, while 200 gives column 2.
    const std::uint64_t c1 = clampIndex((x1 + margin) / m_cellWidth + 0.999f, m_columns);
    const std::uint64_t r0 = clampIndex((y0 - margin) / m_cellHeight, m_rows);
    const std::uint64_t r1 = clampIndex((y1 + margin) / m_cellHeight + 0.999f, m_rows);
    for (std::uint64_t row = r0; row <= r1; ++row) {
        for (std::uint64_t column = c0; column <= c1; ++column)
            m_visibleCells.push_back(&m_cells[size_t(row * m_columns + column)]);
    }
    return m_visibleCells;
}

// Measures to the rim of a blob, not its centre, so the gap is negative for a point inside one.
// Returns null if no rim is nearer than the distance. The result points into a cell's list, so use
// it before adding a blob there.
const BackgroundBlob* RenderBlobBackground::findClosestBlob(
    const Mathic::Vector2T<float>& point, float distance, const std::vector<BackgroundCell*>& cells)
{
    const BackgroundBlob* best = nullptr;
    float limit = distance;
    for (const BackgroundCell* cell : cells) {
        for (const BackgroundBlob& blob : cell->blobs) {
            const float gap = (point - Mathic::Vector2T<float>(blob.x, blob.y)).length() - blob.radius;
            if (gap < limit) {
                best = &blob;
                limit = gap;
            }
        }
    }
    return best;
}

// Walks a lattice of 0.3 radius, 15 pixels at radius 50, and tries up to three random points
// around each node; the first that fits ends the tries. The walk starts at zero and reads only the
// width and height of the area.
void RenderBlobBackground::fillWithBlobs(const Mathic::RectT<float>& area, float radius)
{
    Mathic::RandomUniform& random = sharedRandom();
    int added = 0;
    const float step = 0.3f * radius;
    if (step > 0.0f && m_rows > 0 && m_columns > 0) {
        for (float x = 0.0f; x < area.width; x += step) {
            for (float y = 0.0f; y < area.height; y += step) {
                for (int attempt = 0; attempt < 3; ++attempt) {
                    const Mathic::Vector2T<float> v = random.randVecInCircle(radius);
                    const Mathic::Vector2T<float> p(x + v.x, y + v.y);
                    const auto& cells = queryCells(p.x, p.y, p.x, p.y, radius);
                    const int graphic = random.rand0X(int(m_graphics.size()));
                    const BackgroundBlob* closest = findClosestBlob(p, radius, cells);
                    const float s = random.randMinMax(0.7f, 1.2f) * radius;
                    float newRadius = s;
                    if (closest) {
                        const float d
                            = (p - Mathic::Vector2T<float>(closest->x, closest->y)).length() - closest->radius;
                        if (d < 2.0f)
                            continue;
                        // The size blends the gap with the random size: a gap of 30 and a size of
                        // 50 give 24 + 40 = 64. This may exceed the gap, so blobs can overlap.
                        newRadius = 0.8f * d + 0.8f * s;
                    }
                    // The shift leaves 53 random bits, as many as a double holds exactly, and the
                    // factor scales them to 0 up to but not including 1.
                    const double unit = double(random.next64() >> 11) * (1.0 / 9007199254740992.0);
                    const BackgroundBlob blob{graphic, p.x, p.y, newRadius, float(unit * 2.0 * M_PI)};
                    // A random point can fall outside the scene. Clamping puts it into an edge
                    // cell, where the equally clamped query finds it again.
                    const std::uint64_t column = clampIndex(p.x / m_cellWidth, m_columns);
                    const std::uint64_t row = clampIndex(p.y / m_cellHeight, m_rows);
                    m_cells[size_t(row * m_columns + column)].add(blob);
                    ++added;
                    break;
                }
            }
        }
    }
    Basalt::Trace::debug("RenderBlobBackground::fillWithBlobs # Added %d", added);
}

void RenderBlobBackground::render(Context& context)
{
    if (m_mode == ModeGraphics && m_loadedGraphics < int(m_graphics.size()))
        return;
    const QRectF a = context.areaRect();
    // Blobs are filed by their centre, so the margin is needed for those that lie outside the area
    // but reach into it.
    const auto& cells = queryCells(float(a.left()), float(a.top()), float(a.right()), float(a.bottom()), m_viewMargin);
    QPainter& painter = context.painter();
    for (const BackgroundCell* cell : cells) {
        for (const BackgroundBlob& blob : cell->blobs) {
            const QRectF square(-blob.radius, -blob.radius, 2.0 * blob.radius, 2.0 * blob.radius);
            const QTransform before = painter.transform();
            // The rotation acts before the translation, so the square turns about its own centre.
            QTransform transform;
            transform.translate(double(blob.x), double(blob.y));
            transform.rotateRadians(double(blob.angle));
            painter.setTransform(transform, true);
            if (m_mode == ModeBoxes)
                painter.fillRect(square, QColor(150, 30, 0, 100));
            else if (m_mode == ModeGraphics && blob.graphic >= 0 && blob.graphic < int(m_graphics.size()))
                Painter::drawPixmap2(painter, square, m_graphics[size_t(blob.graphic)].pixmap);
            painter.setTransform(before);
        }
    }
}

std::uint64_t RenderBlobBackground::blobCount()
{
    std::uint64_t count = 0;
    for (const BackgroundCell& cell : m_cells)
        count += cell.blobs.size();
    return count;
}

std::uint64_t RenderBlobBackground::occupiedCellCount()
{
    std::uint64_t count = 0;
    for (const BackgroundCell& cell : m_cells)
        count += cell.blobs.empty() ? 0 : 1;
    return count;
}

} // namespace Tunetrail
