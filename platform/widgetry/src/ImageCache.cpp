#include <Widgetry/ImageCache.h>

#include <Basalt/BGThread.h>
#include <Basalt/InvokeInMainThread.h>
#include <Basalt/Trace.h>
#include <Basalt/WeakSingleton.h>

#include <QCache>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

namespace Widgetry {

namespace {

std::weak_ptr<ImageCache> s_instance;

QString keyFor(const QString& path, QSize size)
{
    return QStringLiteral("%1|%2x%3").arg(path).arg(size.width()).arg(size.height());
}

int kilobytes(const QImage& image)
{
    return std::max(1, static_cast<int>(image.sizeInBytes() / 1024));
}

} // namespace

class ImageCache::D
{
public:
    mutable QMutex mutex;
    // Cost in KiB, so the capacity of an int reaches far.
    QCache<QString, QImage> cache{64 * 1024};
    // Held, so that a request does not make and tear down the pool (waiting for its own job).
    std::shared_ptr<Basalt::BGThread> pool = Basalt::BGThread::instance();
};

ImageCache::ImageCache()
    : d(std::make_unique<D>())
{ }

ImageCache::~ImageCache() = default;

std::shared_ptr<ImageCache> ImageCache::instance()
{
    return Basalt::weakSingleton(s_instance, [] { return std::shared_ptr<ImageCache>(new ImageCache()); });
}

QImage ImageCache::load(const QString& path, QSize size)
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            Basalt::Trace::error("ImageCache::load # Could not read \"%s\"", path.toUtf8().constData());
            return {};
        }
        const QSize natural = renderer.defaultSize().isEmpty() ? QSize(256, 256) : renderer.defaultSize();
        QImage image(size.isEmpty() ? natural : size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        Basalt::Trace::error("ImageCache::load # Could not read \"%s\": %s", path.toUtf8().constData(),
            reader.errorString().toUtf8().constData());
        return {};
    }
    if (!size.isEmpty() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage ImageCache::image(const QString& path, QSize size)
{
    const QString key = keyFor(path, size);
    {
        QMutexLocker lock(&d->mutex);
        if (QImage* cached = d->cache.object(key))
            return *cached;
    }
    QImage loaded = load(path, size);
    if (!loaded.isNull()) {
        QMutexLocker lock(&d->mutex);
        d->cache.insert(key, new QImage(loaded), kilobytes(loaded));
    }
    return loaded;
}

void ImageCache::requestImage(const QString& path, QSize size, std::function<void(const QImage&)> callback)
{
    std::weak_ptr<ImageCache> weak = s_instance;
    d->pool->post([weak, path, size, callback = std::move(callback)] {
        std::shared_ptr<ImageCache> cache = weak.lock();
        QImage result = cache ? cache->image(path, size) : load(path, size);
        // The cache goes with the answer, so that if this held the last reference the cache (and the
        // pool it holds) ends on the GUI thread, never on a worker of that pool. Without an application
        // there is no GUI thread to answer on: the answer is dropped, traced.
        (void)Basalt::invokeInMainThread([callback, result, cache = std::move(cache)] { callback(result); });
    });
}

void ImageCache::load(const QString& path, std::function<void(const QImage&, bool)> done)
{
    requestImage(path, QSize(), [done = std::move(done)](const QImage& image) { done(image, !image.isNull()); });
}

void ImageCache::setCapacityBytes(qint64 bytes)
{
    QMutexLocker lock(&d->mutex);
    d->cache.setMaxCost(static_cast<int>(std::clamp<qint64>(bytes / 1024, 1, INT32_MAX)));
}

int ImageCache::count() const
{
    QMutexLocker lock(&d->mutex);
    return static_cast<int>(d->cache.count());
}

void ImageCache::clear()
{
    QMutexLocker lock(&d->mutex);
    d->cache.clear();
}

} // namespace Widgetry
