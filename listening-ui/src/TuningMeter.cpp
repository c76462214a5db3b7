/*
 * Shows how far a played note is from its target, with a slider for the A4 reference. Pitch
 * estimates arrive through a listener on the detector's thread, wait in a mailbox, and are moved
 * into the pitch history by a timer on the widget's own thread. The displays share that history
 * and one accuracy model. A grid holds them in a landscape or a portrait arrangement, switched
 * when a resize changes which side is longer.
 */
#include "EstimateMailbox.h"

#include <HearkenUI/HeadStockDisplay.h>
#include <HearkenUI/PitchErrorHistoryGraph.h>
#include <HearkenUI/PitchNameDisplay.h>
#include <HearkenUI/PitchOffsetDisplay.h>
#include <HearkenUI/TuningAccuracyChromatic.h>
#include <HearkenUI/TuningAccuracyFixedNotes.h>
#include <HearkenUI/TuningMeter.h>

#include <Basalt/Trace.h>
#include <Hearken/HearkenBase.h>
#include <Hearken/PitchHistoryMonophonic.h>
#include <Widgetry/DottedSlider.h>
#include <Widgetry/FitTextLabel.h>
#include <Widgetry/IconButton.h>
#include <Widgetry/PixelDimensions.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>

#include <cstdio>

namespace HearkenUI {

namespace {

constexpr double historySeconds = 30.0;
constexpr int headStockPegs = 4;
// How long an estimate can wait in the mailbox, roughly, before the displays get it.
constexpr int deliveryMilliseconds = 15;

} // namespace

TuningMeter::TuningMeter(float a4Hz, std::shared_ptr<TuningAccuracy> accuracy, const QString& headStockName,
                         const QString& overloadIcon, const QString& silenceIcon, QWidget* parent,
                         const QString& iconName, bool withErrorHistory)
    : QFrame(parent)
    , m_self(std::make_shared<EstimateMailbox>())
    , m_history(std::make_shared<Hearken::PitchHistoryMonophonic>())
    , m_grid(new QGridLayout(this))
    , m_header(new QWidget(this))
    , m_warnings(overloadIcon, silenceIcon, WarningWidget::Center, this)
{
    m_history->duration = historySeconds;
    m_grid->setSpacing(0);
    m_grid->setContentsMargins(0, 0, 0, 0);

    const float bodyPx = Widgetry::PixelDimensions::bodyTextFontSizePx();
    m_header->setMinimumHeight(int(2 * bodyPx));
    m_header->setMaximumHeight(int(3 * bodyPx));
    m_header->setObjectName(QStringLiteral("referencePitchBackground"));
    auto* headerLayout = new QHBoxLayout(m_header);

    if (!headStockName.isEmpty()) {
        // The cast gives null when the model is missing or is not one with fixed notes, so the
        // head stock display has to cope without a model.
        m_headStock = new HeadStockDisplay(m_history, std::dynamic_pointer_cast<TuningAccuracyFixedNotes>(accuracy),
                                           headStockName, headStockPegs, this);
    }
    if (!iconName.isEmpty())
        headerLayout->addWidget(new Widgetry::IconButton(iconName, nullptr, false), 20);

    // The starting value is set before the connection below, so building the meter does not
    // announce a change of the reference.
    auto* slider = new Widgetry::DottedSlider(this);
    slider->setRange(440, 443);
    slider->setValue(a4Hz);
    for (float dot : {440.0f, 441.0f, 442.0f, 443.0f})
        slider->addDotValue(dot);
    connect(slider, &Widgetry::DottedSlider::valueChanged, this, [this](float v) {
        emit a4ReferenceHzChanged(v);
        updateReferencePitchValue(v);
    });
    headerLayout->addWidget(slider, 60);

    m_referenceLabel = new Widgetry::FitTextLabel(QString(), this, 3 * bodyPx);
    headerLayout->addWidget(m_referenceLabel, 20);

    // Falls back to the chromatic model, and has to do so before the displays below take their
    // shared copy.
    if (!accuracy)
        accuracy = std::make_shared<TuningAccuracyChromatic>();
    m_offsetDisplay = new PitchOffsetDisplay(m_history, accuracy, this);
    m_nameDisplay = new PitchNameDisplay(m_history, accuracy, this);
    if (withErrorHistory)
        m_errorGraph = new PitchErrorHistoryGraph(m_history, accuracy, this);

    // Sets m_headStockColumn as well, which layoutPortrait reads, so the landscape layout has to
    // run first.
    layoutLandscape();
    // Needs the label and the displays to exist, and so comes after all of them are built.
    updateReferencePitchValue(a4Hz);

    auto* delivery = new QTimer(this);
    connect(delivery, &QTimer::timeout, this, [this] { deliverPendingEstimates(); });
    delivery->start(deliveryMilliseconds);
}

TuningMeter::~TuningMeter()
{
    // The detector is shared and may live longer than this widget. An id below zero means that no
    // listener is registered.
    if (m_detector && m_listenerId >= 0)
        m_detector->removePitchListener(m_listenerId);
}

void TuningMeter::setHearken(std::shared_ptr<Hearken::HearkenBase> detector)
{
    // The old detector has to lose the listener before m_detector is replaced, because the id is
    // valid only for the detector that gave it.
    if (m_detector && m_listenerId >= 0)
        m_detector->removePitchListener(m_listenerId);
    m_listenerId = -1;
    m_detector = std::move(detector);
    if (!m_detector) {
        Basalt::Trace::error("TuningMeter::setHearken # No pitch detector, the tuner will not listen");
        return;
    }
    // The detector's thread, perhaps the audio thread, only leaves a copy in the mailbox: no waiting,
    // no allocation. The destructor removes the listener before the mailbox goes.
    std::weak_ptr<EstimateMailbox> mailbox = m_self;
    // The estimate is stamped with its arrival time here, since the timer may fetch it some
    // milliseconds later. The weak pointer keeps the callback from prolonging the life of the
    // mailbox.
    m_listenerId = m_detector->addPitchListener([mailbox](const Hearken::PitchEstimate& estimate) {
        if (const std::shared_ptr<EstimateMailbox> box = mailbox.lock())
            (void)box->post({estimate, Basalt::TimeStamp::currentTime()});
    });
}

// Runs on the timer and empties the mailbox in one go, so several estimates that came within one
// tick are all handled, in the order in which take hands them out.
void TuningMeter::deliverPendingEstimates()
{
    EstimateMailbox::Letter letter;
    while (m_self->take(letter)) {
        // Letters are taken out and dropped while tuning is inactive; left in the mailbox, old
        // pitches would show up when it is switched on again.
        if (!m_tuningActive)
            continue;
        Basalt::Trace::debug("TuningMeter::setHearken # Delivering pitch %f", double(letter.estimate.frequency));
        // The history is told the time of arrival before it gets the estimate, so the spacing of
        // the notes does not depend on the timer.
        m_history->currentTime = letter.arrived;
        m_history->addEstimate(letter.estimate);
    }
}

void TuningMeter::setLevelProblemDetector(std::shared_ptr<Signalry::LevelProblemDetector> detector)
{
    m_warnings.setLevelProblemDetector(std::move(detector));
}

void TuningMeter::updateReferencePitchValue(float a4)
{
    // Room to spare for the usual "A4 = 440.0 Hz" of 13 characters; snprintf cuts off anything
    // longer.
    char text[32];
    std::snprintf(text, sizeof text, "A4 = %.1f Hz", double(a4));
    m_referenceLabel->setText2(QString::fromLatin1(text));
    if (m_errorGraph)
        m_errorGraph->setA4RefHz(a4);
    m_offsetDisplay->setA4RefHz(a4);
    m_nameDisplay->setA4RefHz(a4);
    if (m_headStock)
        m_headStock->setA4RefHz(a4);
}

void TuningMeter::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Stands before the early return below because the warnings depend on the size, not just on
    // the orientation.
    m_warnings.updateLayout();
    // A square counts as portrait.
    const bool landscape = height() < width();
    if (landscape == m_landscape)
        return;
    if (landscape)
        layoutLandscape();
    else
        layoutPortrait();
    m_landscape = landscape;
}

void TuningMeter::place(QWidget* widget, int row, int column, int rowSpan, int columnSpan)
{
    // Taken out first: a widget added again would be moved with a warning.
    m_grid->removeWidget(widget);
    m_grid->addWidget(widget, row, column, rowSpan, columnSpan);
}

void TuningMeter::layoutLandscape()
{
    // The column of the offset display: 1 beside a head stock, otherwise 0. The header spans all
    // columns, so 3 or 2.
    int c = m_headStock ? 1 : 0;
    place(m_header, 0, 0, 1, c + 2);
    m_grid->setRowStretch(0, 10);
    if (m_headStock) {
        // Spans two rows to stand beside both the displays and the error graph. Without the graph,
        // row 2 stays empty and gets no stretch.
        place(m_headStock, 1, 0, 2, 1);
        c = 1;
    }
    m_headStockColumn = c;
    place(m_offsetDisplay, 1, c, 1, 1);
    place(m_nameDisplay, 1, c + 1, 1, 1);
    m_grid->setRowStretch(1, 50);
    int lastRow = 1;
    if (m_errorGraph) {
        m_grid->setRowStretch(2, 50);
        place(m_errorGraph, 2, c, 1, 2);
        lastRow = 2;
    }
    if (c > 0)
        m_grid->setColumnStretch(c - 1, 20);
    // With a head stock the widths share out as 20 : 60 : 25.
    m_grid->setColumnStretch(c, 60);
    m_grid->setColumnStretch(c + 1, 25);
    // Rows the portrait layout used below ours.
    for (int row = lastRow + 1; row <= lastRow + 3; ++row)
        m_grid->setRowStretch(row, 0);
}

// Stacks the widgets in one column. With a head stock and an error graph the rows are 0 to 4:
// header, head stock, offset, name, graph; this is why layoutLandscape clears the stretch of rows
// 3 to 5.
void TuningMeter::layoutPortrait()
{
    // The columns of the landscape layout remain in the grid with their stretch, so each widget
    // spans all of them to get the full width.
    const int columns = m_headStockColumn + 2;
    int row = 0;
    place(m_header, row, 0, 1, columns);
    m_grid->setRowStretch(row, 10);
    if (m_headStock) {
        ++row;
        place(m_headStock, row, 0, 1, columns);
        m_grid->setRowStretch(row, 50);
    }
    ++row;
    place(m_offsetDisplay, row, 0, 1, columns);
    m_grid->setRowStretch(row, 50);
    ++row;
    place(m_nameDisplay, row, 0, 1, columns);
    m_grid->setRowStretch(row, 50);
    if (m_errorGraph) {
        ++row;
        place(m_errorGraph, row, 0, 1, columns);
        m_grid->setRowStretch(row, 50);
    }
}

} // namespace HearkenUI
