/*
 * Scrolls its content vertically only: the widget is resized with the viewport, so its width
 * follows that of the area.
 */
#include <Widgetry/VScrollArea.h>

namespace Widgetry {

VScrollArea::VScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
}

VScrollArea::~VScrollArea() = default;

void VScrollArea::setVWidget(QWidget* widget)
{
    setWidget(widget);
}

} // namespace Widgetry
