#pragma once

#include <Widgetry/widgetry_export.h>

#include <QScrollArea>

namespace Widgetry {

// A scroll area that scrolls only vertically: its widget always takes the area's width.
class WIDGETRY_EXPORT VScrollArea : public QScrollArea
{
public:
    explicit VScrollArea(QWidget* parent = nullptr);
    ~VScrollArea() override;

    // Takes ownership of the widget, as QScrollArea::setWidget does.
    void setVWidget(QWidget* widget);
};

} // namespace Widgetry
