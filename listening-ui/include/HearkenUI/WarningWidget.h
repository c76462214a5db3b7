#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QFrame>

class QVBoxLayout;

namespace HearkenUI {

// A warning panel over another widget: an optional icon above a text fitted to the space, placed at
// a share of the parent's size. It shows itself when made; Escape, keypad Enter or the continue
// button close it. The parent must not be null.
class HEARKENUI_EXPORT WarningWidget : public QFrame
{
    Q_OBJECT

public:
    enum Layout : int
    {
        Center = 0,
        TopLeft = 1,
        TopRight = 2,
    };

    WarningWidget(QWidget* parent, const QString& icon, const QString& text, Layout layout);

    void addContinueButton();
    // Places the panel from the parent's current size; owners call it when the parent is resized.
    void updateLayout();

signals:
    // Just before the widget schedules its own deletion.
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish();

    Layout m_layout;
    QVBoxLayout* m_box;
};

} // namespace HearkenUI
