/*
 * Renders SVG files to pixmaps and keeps them in one instance shared by the process. A request is
 * looked up by path and box size, then checked against the paths that failed before, and only then
 * read from disk. clear() forgets both, so a failed file is tried again.
 */
#include <Widgetry/SvgCache.h>

#include <Basalt/Trace.h>

#include <QHash>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

namespace Widgetry {

class SvgCache::D
{
public:
    QHash<QString, QPixmap> pixmaps;
    QSet<QString> reportedMissing;
};

SvgCache& SvgCache::instance()
{
    static SvgCache cache;
    return cache;
}

SvgCache::SvgCache()
    : d(std::make_unique<D>())
{
}

SvgCache::~SvgCache() = default;

QPixmap SvgCache::pixmap(const QString& path, int width, int height)
{
    if (width <= 0 || height <= 0)
        return QPixmap();
    const QString key = path + QLatin1Char('|') + QString::number(width) + QLatin1Char('x') + QString::number(height);
    auto found = d->pixmaps.constFind(key);
    if (found != d->pixmaps.constEnd())
        return found.value();

    // A missing file stays missing until clear(): no reading it again at every size.
    if (d->reportedMissing.contains(path))
        return QPixmap();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        d->reportedMissing.insert(path);
        Basalt::Trace::error("SvgCache::pixmap # Could not load \"%s\"", path.toUtf8().constData());
        return QPixmap();
    }
    QSizeF natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = QSizeF(width, height);
    // The smaller ratio fits the whole picture in the box: 200x100 in 100x100 gives min(0.5, 1) =
    // 0.5, so 100x50.
    const double scale = std::min(width / natural.width(), height / natural.height());
    // A very flat picture could round to a height of 0, which would make a null image.
    const QSize size(std::max(1, int(std::lround(natural.width() * scale))),
                     std::max(1, int(std::lround(natural.height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmap result = QPixmap::fromImage(image);
    d->pixmaps.insert(key, result);
    return result;
}

int SvgCache::count() const
{
    return int(d->pixmaps.size());
}

void SvgCache::clear()
{
    d->pixmaps.clear();
    d->reportedMissing.clear();
}

} // namespace Widgetry
