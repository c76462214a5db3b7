/*
 * Paints a background of picture layers that scroll at different speeds, each repeated sideways
 * until it fills the area. Loading sizes the layer list from the definition and requests the
 * images, which arrive through callbacks. Painting takes the layers in list order, so later ones
 * cover earlier ones, and skips those without a picture yet.
 */
#include <Tunetrail/RenderParallaxBackground.h>

#include <Basalt/Trace.h>
#include <Playfield/GameBackgrounds.h>
#include <Playfield/GameplayContext.h>
#include <Playfield/Painter.h>
#include <Widgetry/ImageCache.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace Playfield;

namespace Tunetrail {

RenderParallaxBackground::RenderParallaxBackground() = default;

RenderParallaxBackground::~RenderParallaxBackground() = default;

bool RenderParallaxBackground::prepare(const GameBackgrounds& catalogue, std::shared_ptr<GameplayContext> context)
{
    m_context = std::move(context);
    if (!m_context)
        return false;
    return loadBackground(catalogue.get(m_context->backgroundId()));
}

// A layer without a file name makes the result false, but the remaining layers are still
// requested. The list is sized before the first request, so a callback's index matches the
// definition even then.
bool RenderParallaxBackground::loadBackground(const GameBackground& background)
{
    const QJsonArray layers = background.layers();
    if (layers.isEmpty()) {
        Basalt::Trace::error("RenderParallaxBackground::loadBackground # No layers in background definition [%s]",
            m_context->backgroundId().constData());
        return false;
    }
    auto cache = Widgetry::ImageCache::instance();
    std::weak_ptr<RenderParallaxBackground> self = weak_from_this();
    m_layers.clear();
    m_layers.resize(size_t(layers.size()));
    bool failed = false;
    const int n = int(layers.size());
    for (int i = 0; i < n; ++i) {
        const QJsonObject layer = layers.at(i).toObject();
        const QString path = m_context->resolvePathVariables(layer.value(QStringLiteral("filename")).toString());
        if (path.isEmpty()) {
            Basalt::Trace::error("RenderParallaxBackground::loadBackground # empty image in layer %d", i);
            failed = true;
            continue;
        }
        // Without a given speed, layers get evenly rising ones: 0, 0.125, 0.25 and 0.375 for four
        // layers. The first then stands still.
        m_layers[size_t(i)].scrollSpeed =
            float(layer.value(QStringLiteral("scroll-speed")).toDouble(double(float(i) * 0.5f / float(n))));
        cache->load(path, [self, i, path](const QImage& image, bool ok) {
            if (!ok)
                Basalt::Trace::error("RenderParallaxBackground::loadBackground # Could not load image %s", qPrintable(path));
            auto background = self.lock();
            if (!background || i >= int(background->m_layers.size()))
                return;
            Layer& layer = background->m_layers[size_t(i)];
            // Set after a failed load too. Painting goes by the pixmap being null, not by this
            // flag.
            layer.loaded = true;
            layer.image.convertFromImage(image);
            Basalt::Trace::debug("RenderParallaxBackground::loadBackground # Received image %s : %d %d %d",
                qPrintable(path), image.width(), image.height(), image.hasAlphaChannel() ? 1 : 0);
        });
    }
    return !m_layers.empty() && !failed;
}

// Shifts the offset by whole tiles into the range from -tileWidth to 0, so the first tile covers
// the left edge. With tiles of 100, both 250 and -250 give -50, and 200 gives -100. Unusable input
// gives NaN, which makes render skip the layer.
float RenderParallaxBackground::firstTileX(float offset, float tileWidth)
{
    if (!(tileWidth > 0.0f) || !std::isfinite(tileWidth) || !std::isfinite(offset))
        return std::numeric_limits<float>::quiet_NaN();
    if (offset > 0.0f)
        offset -= (std::trunc(offset / tileWidth) + 1.0f) * tileWidth;
    if (offset < -tileWidth)
        offset -= std::trunc(offset / tileWidth) * tileWidth;
    return offset;
}

void RenderParallaxBackground::render(Context& context)
{
    const QRectF a = context.areaRect();
    const QRectF v = context.viewRect();
    if (!(a.width() > 0.0))
        return;
    const float shift = float(v.width() / a.width() * v.left());
    const float h = float(a.height());
    QPainter& painter = context.painter();
    const QSize device = Painter::devicePixelSize(painter, a.size());
    // Shared by the layers: each scaled copy takes four per pixel off it, leaving less for those
    // after. At a device height of 1000 it starts at 64 million, and a copy of 2000 by 1000 takes
    // 8 million.
    qint64 budget = 64 * qint64(device.height()) * qint64(device.height());
    for (Layer& layer : m_layers) {
        if (layer.image.isNull() || layer.image.height() <= 0)
            continue;
        // The tile is as high as the area and keeps the picture's proportions: 2048 by 1024 in an
        // area 600 high gives 1200.
        const float t = float(layer.image.width()) / float(layer.image.height()) * h;
        const float first = firstTileX(-shift * layer.scrollSpeed, t);
        // A tile too narrow to see would only spin the loop.
        if (std::isnan(first) || (float(a.width()) - first) / t > 10000.0f)
            continue;
        for (float x = first; x < float(a.width()); x += t) {
            const QRectF tile(double(x), 0.0, double(t), double(h));
            if (!Painter::drawScaledOnce(painter, tile, layer.image, layer.scaled, budget))
                Painter::drawPixmap2(painter, tile, layer.image);
        }
        if (!layer.scaled.pixmap.isNull())
            budget -= qint64(layer.scaled.pixmap.width()) * layer.scaled.pixmap.height() * 4;
    }
}

} // namespace Tunetrail
