/*
 * Polishes a widget and its descendants again so that their styling is worked out afresh; a given
 * style serves the top widget only, children use their own.
 */
#include <Widgetry/StyleUtils.h>

#include <QStyle>
#include <QWidget>

namespace Widgetry {

void StyleUtils::applyStyleRecursively(QWidget* widget, QStyle* style)
{
    if (!widget)
        return;
    QStyle* used = style ? style : widget->style();
    used->unpolish(widget);
    used->polish(widget);
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        applyStyleRecursively(child, child->style());
}

} // namespace Widgetry
