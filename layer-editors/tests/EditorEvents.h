#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace EditorTest {

inline void mouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void hover(QWidget* widget, QPointF position)
{
    mouse(widget, QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton);
}

// A left drag from one position to another, in one move.
inline void drag(QWidget* widget, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    mouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
}

// Right-clicks the widget and gives the texts of the context menu that opens; the action of that
// text, if any, is triggered.
inline QStringList contextMenu(QWidget* widget, QPointF position, const QString& choose = QString())
{
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            texts << action->text();
            if (action->text() == choose)
                action->trigger();
        }
        menu->close();
    });
    mouse(widget, QEvent::MouseButtonPress, position, Qt::RightButton, Qt::RightButton);
    mouse(widget, QEvent::MouseButtonRelease, position, Qt::RightButton, Qt::NoButton);
    return texts;
}

} // namespace EditorTest
