#pragma once

#include <Widgetry/widgetry_export.h>

class QWidget;

namespace Widgetry {

class WIDGETRY_EXPORT AnimationUtils
{
public:
    AnimationUtils() = delete;

    // Fades the widget out over the given seconds and then deletes it. The animation is the widget's
    // child, so a widget deleted meanwhile by someone else takes its animation with it. A null widget
    // is ignored; zero or fewer seconds delete it at the next event-loop turn.
    static void fadeOutAndDelete(QWidget* widget, double seconds);
};

} // namespace Widgetry
