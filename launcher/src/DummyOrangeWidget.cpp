#include <KorvaleLauncher/DummyOrangeWidget.h>

#include <QPainter>
#include <QTimer>

namespace TestCode {

DummyOrangeWidget::DummyOrangeWidget(QWidget* parent)
    : QFrame(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        ++m_round;
        update();
    });
    timer->start(500);
}

void DummyOrangeWidget::paintEvent(QPaintEvent*)
{
    qDebug("DummyOrangeWidget::paintEvent # round = %d, w x h = %d x %d", m_round, width(), height());
    QPainter painter(this);
    const QColor colour = m_round == 0
        ? QColor(0, 200, 255)
        : QColor(static_cast<int>(((m_round % 3) * 0.5 * 0.1 + 0.9) * 255), 150, 0);
    painter.fillRect(rect(), colour);
    for (int y = 0; y < height(); y += 20)
        painter.drawText(20, y, QStringLiteral("Round %1").arg(m_round));
}

} // namespace TestCode
