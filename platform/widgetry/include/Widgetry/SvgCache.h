#pragma once

#include <Widgetry/widgetry_export.h>

#include <Patterns/NotCopyable.h>

#include <QPixmap>
#include <QString>

#include <memory>

namespace Widgetry {

// SVG pictures rendered to pixmaps at a size, kept by path and size. GUI thread only.
class WIDGETRY_EXPORT SvgCache : private Patterns::NotCopyable
{
public:
    static SvgCache& instance();
    ~SvgCache();

    // The picture rendered as large as fits into width x height with its proportions kept. A file
    // that is missing or not an SVG gives a null pixmap, traced once per path.
    [[nodiscard]] QPixmap pixmap(const QString& path, int width, int height);
    int count() const;
    void clear();

private:
    SvgCache();
    class D;
    std::unique_ptr<D> d;
};

} // namespace Widgetry
