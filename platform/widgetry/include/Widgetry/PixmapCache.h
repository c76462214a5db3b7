#pragma once

#include <Widgetry/widgetry_export.h>

#include <Patterns/NotCopyable.h>

#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace Widgetry {

// Pixmaps for painting, made from the image cache's images. Pixmaps belong to the GUI thread, so
// this cache is for the GUI thread only; requestPixmap reads in the background and calls back there.
class WIDGETRY_EXPORT PixmapCache : private Patterns::NotCopyable
{
public:
    static std::shared_ptr<PixmapCache> instance();
    ~PixmapCache();

    // A null pixmap, traced, for a file that cannot be read.
    [[nodiscard]] QPixmap pixmap(const QString& path, QSize size = QSize());
    void requestPixmap(const QString& path, QSize size, std::function<void(const QPixmap&)> callback);
    int count() const;
    void clear();

private:
    PixmapCache();
    class D;
    std::unique_ptr<D> d;
};

} // namespace Widgetry
