/*
 * Plots the overtone curves of one note and volume, with two choosers that select them. The
 * choosers pass their item index straight on as note number or volume, so the order of their items
 * matters. Each paint first sets the duration and largest amplitude from the data, and only then
 * uses timeToX and amplitudeToY, which scale by these two.
 */
#include <TimbrekitUI/OverToneDynamicsUI.h>

#include <Toneforge/NoteStr.h>
#include <Toneforge/SharedMutexLocker.h>
#include <Toneforge/Volume.h>

#include <Widgetry/PaintUtils.h>

#include <Basalt/Trace.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace TimbrekitUI {

using Timbrekit::OvertoneDynamics;

NoteAmplitudesUI::NoteAmplitudesUI(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(100, 500);
}

NoteAmplitudesUI::~NoteAmplitudesUI() = default;

void NoteAmplitudesUI::setDefinition(std::shared_ptr<OvertoneDynamics::Definition> definition)
{
    m_definition = std::move(definition);
}

float NoteAmplitudesUI::timeToX(float seconds) const
{
    if (m_duration < 0.0001f)
        return 0.0f;
    // With a width of 480 and margins of 40, the plot is 400 pixels wide; in a duration of 2
    // seconds, 0.5 seconds lies at 0.25 * 400 + 40 = 140.
    return seconds / m_duration * float(width() - 2 * yAxisXMargin()) + float(yAxisXMargin());
}

float NoteAmplitudesUI::amplitudeToY(float amplitude) const
{
    if (m_maxAmplitude < 0.0001f)
        return 0.0f;
    // The largest amplitude lies on the upper margin and 0 on the lower one. With a height of 550
    // and margins of 25, half the largest amplitude gives 0.5 * 500 + 25 = 275.
    return (1.0f - amplitude / m_maxAmplitude) * float(height() - 2 * xAxisYMargin()) + float(xAxisYMargin());
}

void NoteAmplitudesUI::paintEvent(QPaintEvent*)
{
    if (!m_definition) {
        Basalt::Trace::warning("NoteAmplitudesUI::paintEvent # Missing object");
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    // Tested before the number is turned into a NoteNumber and used for the lookup.
    if (m_noteNumber < 0 || m_noteNumber >= OvertoneDynamics::Definition::noteNumberCount)
        return;
    // A copy, so that painting never holds the mutex the playing sound needs.
    OvertoneDynamics::NoteAmplitudes amplitudes;
    {
        Toneforge::SharedMutexLocker lock(m_definition->mutex());
        const unsigned volume = m_volume < 0 || m_volume > 7 ? 7u : unsigned(m_volume);
        amplitudes = m_definition->amplitudesByPitch(Toneforge::NoteNumber(m_noteNumber)).amplitudesByVolume(volume);
    }
    // Must come before the duration is read, because without keypoints the index of the last one
    // would be -1.
    if (amplitudes.isEmpty())
        return;
    // The time of the last keypoint is the length of the whole curve. Both fields have to be set
    // before the first conversion to pixels below.
    m_duration = amplitudes.cumulativeSecondsToKeyPoint(int(amplitudes.keypointCount()) - 1);
    m_maxAmplitude = amplitudes.maxAmplitude();
    if (m_duration == 0.0f || m_maxAmplitude == 0.0f) {
        Basalt::Trace::warning("NoteAmplitudesUI::paintEvent # Cannot render, duration = %f, maxAmplitude = %f",
            double(m_duration), double(m_maxAmplitude));
        return;
    }
    const size_t keypoints = amplitudes.keypointCount();
    QPolygonF points(static_cast<qsizetype>(keypoints));
    // The overtones share their keypoint times, so x is computed once here and the drawing loop
    // replaces only y.
    for (size_t k = 0; k < keypoints; ++k)
        points[qsizetype(k)].setX(timeToX(amplitudes.cumulativeSecondsToKeyPoint(int(k))));

    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(timeToX(0), amplitudeToY(m_maxAmplitude)), QPointF(timeToX(m_duration), amplitudeToY(0))));
    painter.setPen(QColor(0, 0, 0));
    const float size = float(font().pixelSize());
    Widgetry::PaintUtils::drawTextLeftOfPoint(painter, QPointF(timeToX(0) - 2, amplitudeToY(m_maxAmplitude)),
        QString::asprintf("%.3f", double(m_maxAmplitude)), size);
    Widgetry::PaintUtils::drawTextBelowPoint(painter, QPointF(timeToX(m_duration), amplitudeToY(0) + 2),
        QString::asprintf("%.3f", double(m_duration)), size);

    const QPen curve(m_curveColor, 1);
    const QPen marks(QColor(255, 0, 0), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    for (size_t j = 0; j < amplitudes.overtoneCount(); ++j) {
        for (size_t k = 0; k < keypoints; ++k)
            points[qsizetype(k)].setY(amplitudeToY(amplitudes.amplitude(unsigned(k), unsigned(j))));
        // The curve is drawn first and its keypoints on top, so the marks stay visible where both
        // meet.
        painter.setPen(curve);
        painter.drawPolyline(points);
        painter.setPen(marks);
        painter.drawPoints(points);
    }
}

OverToneDynamicsUI::OverToneDynamicsUI()
{
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    column->addLayout(row, 0);
    // Created before the choosers because the volume chooser reads its starting value from the
    // plot; it joins the layout last so that it sits below them.
    m_plot = new NoteAmplitudesUI(this);

    row->addWidget(new QLabel(tr("Note number"), this));
    m_noteChooser = new QComboBox(this);
    // The chooser is still empty here; its notes are filled in with each definition.
    connect(m_noteChooser, &QComboBox::currentIndexChanged, this, [this](int index) { noteNumberChanged(index); });
    row->addWidget(m_noteChooser);

    row->addWidget(new QLabel(tr("Volume"), this));
    m_volumeChooser = new QComboBox(this);
    for (int volume = Toneforge::VolumePpp; volume <= Toneforge::VolumeFff; ++volume)
        m_volumeChooser->addItem(QString::fromLatin1(Toneforge::volumeToString(Toneforge::Volume(volume))));
    // The chooser starts where the plot does.
    m_volumeChooser->setCurrentIndex(m_plot->volume());
    // Connected only after the items and the starting volume are in place, so setting up causes no
    // repaint.
    connect(m_volumeChooser, &QComboBox::currentIndexChanged, this, [this](int index) { volumeChanged(index); });
    row->addWidget(m_volumeChooser);

    column->addWidget(m_plot, 100);
}

OverToneDynamicsUI::~OverToneDynamicsUI() = default;

bool OverToneDynamicsUI::setLayerDefinitionInternal(std::shared_ptr<Toneforge::LayerDefinition> definition)
{
    // A definition of another type becomes null here. The plot is given that null as well, so it
    // does not go on showing the previous layer, and the result is false.
    m_definition = std::dynamic_pointer_cast<OvertoneDynamics::Definition>(definition);
    m_plot->setDefinition(m_definition);
    if (m_definition) {
        QStringList items;
        {
            // One lock covers the whole list, so the marks of all notes describe the same state.
            // It must be released before the repaints below, since paintEvent takes the same
            // mutex.
            Toneforge::SharedMutexLocker lock(m_definition->mutex());
            for (int note = 0; note < OvertoneDynamics::Definition::noteNumberCount; ++note) {
                const bool empty = m_definition->amplitudesByPitch(Toneforge::NoteNumber(note)).isEmpty();
                items << QString::fromLatin1(Toneforge::noteNumberToString(Toneforge::NoteNumber(note)).c_str())
                        + (empty ? " (null)" : " (ok)");
            }
        }
        {
            // Refilled quietly: while empty the chooser would report index -1 to the plot.
            const QSignalBlocker blocker(m_noteChooser);
            m_noteChooser->clear();
            m_noteChooser->addItems(items);
        }
        // Each new definition starts at note 69, whatever was chosen before. The items were added
        // from note 0 upwards, so the index is the note number.
        m_noteChooser->setCurrentIndex(69);
        noteNumberChanged(69);
    }
    updateAmplitudeUI();
    return m_definition != nullptr;
}

void OverToneDynamicsUI::noteNumberChanged(int note)
{
    m_plot->setNoteNumber(note);
    // Unlike update, repaint runs paintEvent before it returns, so a caller must not hold the
    // definition's mutex here.
    m_plot->repaint();
}

void OverToneDynamicsUI::volumeChanged(int volume)
{
    m_plot->setVolume(volume);
    m_plot->repaint();
}

void OverToneDynamicsUI::updateAmplitudeUI()
{
    // Also reached with a null definition, in which case paintEvent only writes a warning.
    m_plot->repaint();
}

} // namespace TimbrekitUI
