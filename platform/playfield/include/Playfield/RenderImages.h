#pragma once

#include <Playfield/RenderObject.h>
#include <Playfield/playfield_export.h>

#include <QPixmap>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QSvgRenderer;

namespace Playfield {

// Pictures placed in the scene: overlays, indicators, progress bars. Each has an id; its owner moves
// it by changing the item's rectangle. A negative width or height extends the rectangle left or up
// from its corner (the picture is not mirrored).
class PLAYFIELD_EXPORT RenderImages : public RenderObject
{
public:
    using ImageId = int;
    static constexpr ImageId invalidId = -1;

    // Transforms: 0 the picture at its own size from the rectangle's corner, 1 fitted inside keeping
    // its proportions, 2 stretched over the rectangle.
    struct Item
    {
        ImageId id = invalidId;
        QString path;
        QPixmap pixmap;
        QRectF rect;
        int transform = 2;
        // Set: an SVG drawn again at the size shown, so it stays sharp at any zoom.
        bool vector = false;
        double opacity = 1.0;
        bool visible = true;
    };

    RenderImages();
    ~RenderImages() override;

    // The picture's id, or invalidId (traced) for a file that cannot be read. The last value turns
    // the picture, in degrees.
    [[nodiscard]] ImageId loadImage(
        const QString& path, const QRectF& rect, int transform, bool vector, double rotation);
    Item* itemById(ImageId id);
    bool eraseImage(ImageId id);
    int count() const { return static_cast<int>(m_entries.size()); }

    void render(Context& context) override;
    const char* typeName() const override { return "RenderImages"; }

private:
    struct Entry
    {
        Item item;
        double rotation = 0.0;
        std::shared_ptr<QSvgRenderer> svg;
    };
    std::vector<Entry> m_entries;
    ImageId m_nextId = 1;
};

} // namespace Playfield
