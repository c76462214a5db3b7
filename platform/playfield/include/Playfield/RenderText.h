#pragma once

#include <Playfield/RenderObject.h>
#include <Playfield/playfield_export.h>

#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

namespace Playfield {

// Labels: text fitted into rectangles. By default a rectangle is in scene units; its owner may place
// it in the device's pixels instead (pixelPlaced), for labels that follow widgets.
class PLAYFIELD_EXPORT RenderText : public RenderObject
{
public:
    struct Item
    {
        int id = -1;
        QRectF rect;
        int alignment = 0x84; // Qt::AlignCenter
        QString text;
        float size = 16.0f; // pixel size of the font; shrunk when the text would not fit
        QColor color;
        int font = 0; // 0 the body font, 1 bold
        bool outline = false;
        // Set: the rectangle is in device pixels; layout counts how often the owner placed it.
        bool pixelPlaced = false;
        int layout = 0;
    };

    RenderText();
    ~RenderText() override;

    int addText(const QRectF& rect, int alignment, const QString& text, float size, const QColor& color, int font,
        bool outline);
    // False for an id not held (-1 included).
    bool eraseItem(int id);
    Item* item(int id);
    int count() const { return static_cast<int>(m_items.size()); }

    void render(Context& context) override;
    const char* typeName() const override { return "RenderText"; }

private:
    std::vector<Item> m_items;
    int m_nextId = 0;
};

} // namespace Playfield
