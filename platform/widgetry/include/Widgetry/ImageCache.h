#pragma once

#include <Widgetry/widgetry_export.h>

#include <Patterns/NotCopyable.h>

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace Widgetry {

// Images read from files (SVG drawn at the size asked for, raster images scaled to it), kept while
// they fit in the cache. Any thread may ask; requestImage reads on the background pool and answers
// on the GUI thread. The cache lives while someone holds it.
class WIDGETRY_EXPORT ImageCache : private Patterns::NotCopyable
{
public:
    static std::shared_ptr<ImageCache> instance();
    ~ImageCache();

    // An empty size keeps the image's own size. A file that cannot be read gives a null image, traced.
    [[nodiscard]] QImage image(const QString& path, QSize size = QSize());
    void requestImage(const QString& path, QSize size, std::function<void(const QImage&)> callback);

    void setCapacityBytes(qint64 bytes);
    int count() const;
    void clear();

    // Reads without the cache; a null image, traced, for a file that cannot be read.
    [[nodiscard]] static QImage load(const QString& path, QSize size);
    // Reads in the background at the picture's own size; the function gets the image and whether it
    // was read, on the GUI thread.
    void load(const QString& path, std::function<void(const QImage&, bool)> done);

private:
    ImageCache();
    class D;
    std::unique_ptr<D> d;
};

} // namespace Widgetry
