/*
 * Fades a widget from opaque to invisible over a number of seconds and then deletes it, or deletes
 * it soon without a fade when the time is zero or less.
 */
#include <Widgetry/AnimationUtils.h>

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace Widgetry {

void AnimationUtils::fadeOutAndDelete(QWidget* widget, double seconds)
{
    if (!widget)
        return;
    if (seconds <= 0.0) {
        widget->deleteLater();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(1.0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(int(seconds * 1000.0));
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // The effect and the animation are children of the widget, so its deletion takes them along.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, &QObject::deleteLater);
    animation->start();
}

} // namespace Widgetry
