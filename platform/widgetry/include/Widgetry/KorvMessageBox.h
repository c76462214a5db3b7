#pragma once

#include <Widgetry/widgetry_export.h>

#include <QMessageBox>

#include <functional>

namespace Widgetry {

// The program's message box. The static calls block like QMessageBox's; the constructor opens a box
// that does not block and deletes itself once answered, so a timer may answer it (complete).
//
// Tests install a responder: every box then asks it instead of waiting for a person, and a box
// opened without blocking is answered at once on the next turn of the event loop.
class WIDGETRY_EXPORT KorvMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    // Purpose: 0 information, 1 question, 2 warning, 3 critical.
    KorvMessageBox(int purpose, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton, QWidget* parent = nullptr);
    ~KorvMessageBox() override;

    int purpose() const { return m_purpose; }
    // Answers the box as if the button had been pressed; emits answered and closes.
    void complete(QMessageBox::StandardButton button);

    static QMessageBox::StandardButton warning(QWidget* parent, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton information(QWidget* parent, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget* parent, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    using Responder = std::function<QMessageBox::StandardButton(int purpose, const QString& text)>;
    // An empty responder gives the boxes back to the person in front of the screen.
    static void setResponder(Responder responder);

signals:
    void answered(QMessageBox::StandardButton button);

private:
    static QMessageBox::StandardButton ask(int purpose, QWidget* parent, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);

    int m_purpose = 0;
    bool m_answered = false;
};

} // namespace Widgetry
