#pragma once

#include <Widgetry/widgetry_export.h>

class QStyle;
class QWidget;

namespace Widgetry {

// Style sheets read dynamic properties (such as a button's CSS class) only when a widget is polished;
// after such a property changed, the widget and its children must be polished again.
class WIDGETRY_EXPORT StyleUtils
{
public:
    // Polishes the widget and every widget below it again with the style (the widget's own when null).
    static void applyStyleRecursively(QWidget* widget, QStyle* style = nullptr);
};

} // namespace Widgetry
