/*
 * Keeps pixmaps ready for drawing, made from the images of ImageCache. On a miss pixmap() loads at
 * once, while requestPixmap() has the image loaded in the background and converts it when the
 * answer arrives on the GUI thread. The cache has no mutex, so calls belong on that thread.
 */
#include <Widgetry/PixmapCache.h>

#include <Widgetry/ImageCache.h>

#include <Basalt/InvokeInMainThread.h>
#include <Basalt/WeakSingleton.h>

#include <QCache>

namespace Widgetry {

namespace {

std::weak_ptr<PixmapCache> s_instance;

QString keyFor(const QString& path, QSize size)
{
    // The requested size is part of the key, so a default QSize() has an entry of its own, such as
    // "a.png|-1x-1".
    return QStringLiteral("%1|%2x%3").arg(path).arg(size.width()).arg(size.height());
}

} // namespace

class PixmapCache::D
{
public:
    QCache<QString, QPixmap> cache{64 * 1024};
};

PixmapCache::PixmapCache()
    : d(std::make_unique<D>())
{ }

PixmapCache::~PixmapCache() = default;

std::shared_ptr<PixmapCache> PixmapCache::instance()
{
    return Basalt::weakSingleton(s_instance, [] { return std::shared_ptr<PixmapCache>(new PixmapCache()); });
}

QPixmap PixmapCache::pixmap(const QString& path, QSize size)
{
    const QString key = keyFor(path, size);
    if (QPixmap* cached = d->cache.object(key))
        return *cached;
    const QImage image = ImageCache::instance()->image(path, size);
    if (image.isNull())
        return {};
    QPixmap made = QPixmap::fromImage(image);
    // QCache owns the new copy and deletes it at once if its cost in KiB exceeds the whole
    // capacity, so the caller is given the local pixmap instead.
    d->cache.insert(key, new QPixmap(made), std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024)));
    return made;
}

void PixmapCache::requestPixmap(const QString& path, QSize size, std::function<void(const QPixmap&)> callback)
{
    const QString key = keyFor(path, size);
    if (QPixmap* cached = d->cache.object(key)) {
        QPixmap copy = *cached;
        // Answer later all the same, so the caller sees one order of events whether cached or not.
        // Without an application there is no GUI thread to answer on: the answer is dropped, traced.
        (void)Basalt::invokeInMainThread([callback, copy] { callback(copy); });
        return;
    }
    // A weak reference, so a pending request does not keep this cache alive. If it has gone, the
    // callback still gets its pixmap, and a null one when loading failed.
    std::weak_ptr<PixmapCache> weak = s_instance;
    ImageCache::instance()->requestImage(path, size, [weak, key, callback](const QImage& image) {
        QPixmap made = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
        if (std::shared_ptr<PixmapCache> cache = weak.lock(); cache && !made.isNull())
            cache->d->cache.insert(
                key, new QPixmap(made), std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024)));
        callback(made);
    });
}

int PixmapCache::count() const
{
    return static_cast<int>(d->cache.count());
}

void PixmapCache::clear()
{
    d->cache.clear();
}

} // namespace Widgetry
