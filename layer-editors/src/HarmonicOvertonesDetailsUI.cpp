/*
 * Shows the overtones of a definition as a row of bars, one widget each, that are edited with the
 * mouse and the arrow keys. Calling init replaces the whole row; the number of bars is fixed when
 * the row is built, so a changed overtone count needs another init. A bar holds only its index and
 * reads its tone afresh for each paint and edit, which lets it do nothing once that tone is gone.
 */
#include <TimbrekitUI/HarmonicOvertonesDetailsUI.h>

#include <Toneforge/SharedMutexLocker.h>

#include <Basalt/Trace.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <exception>

namespace TimbrekitUI {

using Timbrekit::HarmonicOvertones;

HarmonicOvertonesDetailsUI::HarmonicOvertonesDetailsUI(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
}

HarmonicOvertonesDetailsUI::~HarmonicOvertonesDetailsUI() = default;

void HarmonicOvertonesDetailsUI::init(std::shared_ptr<HarmonicOvertones::Definition> definition)
{
    try {
        m_definition = std::move(definition);
        if (m_graph) {
            // Out of sight at once; it goes when the event loop comes round.
            m_graph->hide();
            m_graph->deleteLater();
        }
        m_graph = new Graph(m_definition, this);
        // Adding the graph to the layout is what makes it a child of this widget, since its
        // constructor does not use the parent it is given.
        m_layout->addWidget(m_graph);
    } catch (const std::exception& exception) {
        Basalt::Trace::fatal("HarmonicOvertonesDetailsUI::init # %s", exception.what());
    } catch (...) {
        Basalt::Trace::fatal("HarmonicOvertonesDetailsUI::init");
    }
}

HarmonicOvertonesDetailsUI::Graph::Graph(
    std::shared_ptr<HarmonicOvertones::Definition> definition, HarmonicOvertonesDetailsUI*)
    : m_definition(std::move(definition))
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setSpacing(2);
    size_t count = 0;
    if (m_definition) {
        // Only the count is read under the lock, which is released before the bars are built.
        Toneforge::SharedMutexLocker lock(m_definition->mutex());
        count = m_definition->overtTones().size();
    }
    for (size_t i = 0; i < count; ++i)
        m_layout->addWidget(new GraphTone(m_definition, int(i), this));
}

HarmonicOvertonesDetailsUI::Graph::~Graph() = default;

HarmonicOvertonesDetailsUI::GraphTone::GraphTone(
    std::shared_ptr<HarmonicOvertones::Definition> definition, int index, QWidget* parent)
    : QWidget(parent)
    , m_definition(std::move(definition))
    , m_index(index)
    , m_label(QString::number(index + 1))
{
    if (!m_definition)
        Basalt::Trace::fatal("HarmonicOvertonesDetailsUI::GraphTone::GraphTone # NULL definition");
    setFocusPolicy(Qt::StrongFocus);
}

HarmonicOvertonesDetailsUI::GraphTone::~GraphTone() = default;

bool HarmonicOvertonesDetailsUI::GraphTone::readTone(HarmonicOvertones::OvertonePerIndex& tone) const
{
    if (!m_definition || m_index < 0)
        return false;
    Toneforge::SharedMutexLocker lock(m_definition->mutex());
    const std::vector<HarmonicOvertones::OvertonePerIndex>& tones = m_definition->overtTones();
    // The definition may have lost tones since this bar was built, so the index is tested under
    // the same lock that covers the copy.
    if (size_t(m_index) >= tones.size())
        return false;
    tone = tones[size_t(m_index)];
    return true;
}

bool HarmonicOvertonesDetailsUI::GraphTone::hasTone() const
{
    HarmonicOvertones::OvertonePerIndex tone;
    return readTone(tone);
}

void HarmonicOvertonesDetailsUI::GraphTone::setAmplitudeAt(int y)
{
    // The check takes and releases the mutex itself, so the change below is made without this
    // thread still holding it.
    if (!hasTone())
        return;
    // Half the inner height stands for amplitude 1 and the full inner height for 2. With a height
    // of 104 and a border of 2, half is 50, so y = 52 gives (104 - 52 - 2) / 50 = 1.
    const float half = float(height() - 2 * borderThickness()) * 0.5f;
    if (half <= 0.0f)
        return;
    m_definition->volumeSet(m_index, float(height() - y - borderThickness()) / half);
    update();
}

void HarmonicOvertonesDetailsUI::GraphTone::mousePressEvent(QMouseEvent* event)
{
    setAmplitudeAt(event->position().toPoint().y());
}

void HarmonicOvertonesDetailsUI::GraphTone::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        setAmplitudeAt(event->position().toPoint().y());
}

void HarmonicOvertonesDetailsUI::GraphTone::pitchChange(float factor)
{
    if (!hasTone())
        return;
    m_definition->pitchChange(m_index, factor);
    update();
}

void HarmonicOvertonesDetailsUI::GraphTone::volumeChange(float factor)
{
    if (!hasTone())
        return;
    m_definition->volumeChange(m_index, factor);
    update();
}

void HarmonicOvertonesDetailsUI::GraphTone::keyPressEvent(QKeyEvent* event)
{
    // Accepted in advance and taken back in the default case, so that keys not handled here travel
    // on to the parent widget.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Left:
        // The factors for Left and Right are reciprocals, 1 / 1.001 being about 0.999001, so one
        // step each way cancels out up to rounding. Up and Down pair 1.1 with 1 / 1.1 in the same
        // way.
        pitchChange(0.99900097f);
        break;
    case Qt::Key_Right:
        pitchChange(1.001f);
        break;
    case Qt::Key_Up:
        volumeChange(1.1f);
        break;
    case Qt::Key_Down:
        volumeChange(0.9090909f);
        break;
    default:
        event->ignore();
        break;
    }
}

void HarmonicOvertonesDetailsUI::GraphTone::enterEvent(QEnterEvent*)
{
    // The bar under the mouse takes the keyboard focus, so the arrow keys act on it without a
    // click.
    setFocus(Qt::OtherFocusReason);
}

void HarmonicOvertonesDetailsUI::GraphTone::leaveEvent(QEvent*)
{
    clearFocus();
    update();
}

void HarmonicOvertonesDetailsUI::GraphTone::focusInEvent(QFocusEvent*)
{
    // The frame colour depends on the focus, so gaining or losing it needs a repaint.
    update();
}

void HarmonicOvertonesDetailsUI::GraphTone::focusOutEvent(QFocusEvent*)
{
    update();
}

void HarmonicOvertonesDetailsUI::GraphTone::paintEvent(QPaintEvent*)
{
    // Painting works on a copy, and the mutex is free again before any drawing starts.
    HarmonicOvertones::OvertonePerIndex tone;
    if (!readTone(tone))
        return;
    QPainter painter(this);
    const QColor frame = hasFocus() ? QColor(255, 255, 255) : QColor(50, 50, 50);
    painter.setPen(QPen(frame, borderThickness(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(0, 0, width(), height());
    const int inner = height() - 2 * borderThickness();
    // The fill is capped at the inner height: with a scale of 0.5, amplitude 1 fills half of it,
    // while amplitude 3 would give 1.5 and is drawn as full. The bar grows upwards from the bottom
    // border.
    const float fill = std::min(tone.amplitude * amplitudeScale(), 1.0f) * float(inner);
    painter.fillRect(QRect(borderThickness(), int(float(height() - borderThickness()) - fill),
                         width() - 2 * borderThickness(), int(fill)),
        QColor(0, 255, 0));
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter, m_label);
}

} // namespace TimbrekitUI
