/*
 * A framed panel with a warning text, laid over its parent rather than placed in the parent's
 * layout. It therefore computes its own geometry from the parent's size, and updateLayout has to
 * be called again when the parent is resized. The overload and silence variants only supply the
 * text. Finishing, by key or by button, emits finished() and then deletes the panel.
 */
#include <HearkenUI/OverloadWarningWidget.h>
#include <HearkenUI/SilenceWarningWidget.h>
#include <HearkenUI/WarningWidget.h>

#include <Widgetry/FitTextEdit.h>
#include <Widgetry/IconButton.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace HearkenUI {

WarningWidget::WarningWidget(QWidget* parent, const QString& icon, const QString& text, Layout layout)
    : QFrame(parent)
    , m_layout(layout)
{
    // The panel does not take the focus from the widget in use by click or tab.
    setFocusPolicy(Qt::NoFocus);
    // A panel of its own, so that the text stays readable over whatever lies below; style sheets may
    // override it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(28, 30, 36));
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    m_box = new QVBoxLayout(this);
    if (!icon.isEmpty())
        m_box->addWidget(new Widgetry::IconButton(icon, this, false), 30);
    auto* textEdit = new Widgetry::FitTextEdit(text, this, 50.0f, true);
    textEdit->setObjectName(QStringLiteral("signaloverload"));
    m_box->addWidget(textEdit, 70);
    // Placed before it is shown, so it does not appear first in a wrong spot; raise puts it above
    // its siblings.
    updateLayout();
    raise();
    show();
}

void WarningWidget::addContinueButton()
{
    auto* button = new QPushButton(tr("Continue"), this);
    connect(button, &QPushButton::clicked, this, [this] { finish(); });
    m_box->addWidget(button, 0, Qt::AlignCenter);
}

void WarningWidget::updateLayout()
{
    const QWidget* parent = parentWidget();
    // Without a parent there is nothing to measure against, and the geometry is left alone.
    if (!parent)
        return;
    const int pw = parent->width();
    const int ph = parent->height();
    const float share = 0.6f;
    switch (m_layout) {
    case Center: {
        // In a parent of 1000 x 500 the panel is 600 x 300 at (200, 100).
        const int w = int(std::lround(double(share) * pw));
        const int h = int(std::lround(double(share) * ph));
        setGeometry((pw - w) / 2, (ph - h) / 2, w, h);
        break;
    }
    case TopLeft:
    case TopRight: {
        const int w = int(0.35f * float(pw));
        const int h = int(0.6f * float(ph));
        // The margin is 5 percent at either side. For a parent 1000 wide the panel is 350 wide and
        // starts at 50 on the left or at 950 - 350 = 600 on the right.
        const int x = m_layout == TopLeft ? int(0.05f * float(pw)) : int(0.95f * float(pw) - float(w));
        setGeometry(x, int(0.05f * float(ph)), w, h);
        break;
    }
    }
}

void WarningWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Enter)
        finish();
    // Accepted for other keys too, so that none of them travels on to the parent beneath.
    event->accept();
}

void WarningWidget::finish()
{
    emit finished();
    // Deferred, because finish can be running inside the click of the panel's own button or its
    // own key event; a direct delete would pull the object out from under them.
    deleteLater();
}

OverloadWarningWidget::OverloadWarningWidget(QWidget* parent, const QString& icon, Layout layout)
    : WarningWidget(parent, icon,
                    tr("<center><p>Warning!</p><p>Signal level too high!</p><p>Reduce volume!</p></center>"), layout)
{
}

SilenceWarningWidget::SilenceWarningWidget(QWidget* parent, const QString& icon, Layout layout)
    : WarningWidget(parent, icon,
                    tr("<center><p>Warning!</p><p>No sound</p><p>Check microphone and sound card settings</p></center>"),
                    layout)
{
}

} // namespace HearkenUI
