/*
 * Puts the spectrum, spectrogram and slice, plus an optional debug table, FFT view and waveform,
 * into one splitter and keeps them in step. The spectrogram leads: its signals carry the selected
 * point, the frequency scale, the time scale and the left edge to the other views. The combo boxes
 * work in the other direction, through select methods that look up the chosen index in a shared
 * value table. Snapshots run apart from this: the button starts a batch, and a counter finds the
 * moment when the whole batch has reported.
 */
#include <HearkenUI/SpectrumViewer.h>

#include "Spectrum2D.h"

#include <HearkenUI/FFTVisualization.h>
#include <HearkenUI/PitchDebugInfoTable.h>
#include <HearkenUI/Spectrogram2D.h>
#include <HearkenUI/SpectrogramSliceWidget.h>
#include <HearkenUI/SpectrumLooks.h>
#include <HearkenUI/Waveform2D.h>

#include <Hearken/FFTPeakHistory.h>
#include <Signalry/FFTHistory.h>
#include <Widgetry/KorvMessageBox.h>
#include <Widgetry/Snapshot.h>

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace HearkenUI {

namespace {

// An index into maxFrequencies(), so it has to move along when entries are inserted before 5000.
constexpr int startMaxFrequencyIndex = 5; // 5000 Hz

// Items are added in the order of the values, so a combo index is also an index into the table.
// The select methods rely on that.
QComboBox* comboOf(const std::vector<float>& values, const QString& format, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (const float value : values)
        combo->addItem(format.arg(double(value)));
    return combo;
}

} // namespace

const std::vector<float>& SpectrumViewer::maxFrequencies()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<float> values{500, 700, 1000, 2000, 3000, 5000, 7000, 10000, 15000, 20000};
    return values;
}

const std::vector<float>& SpectrumViewer::timeSpans()
{
    static const std::vector<float> values{1, 2, 3, 5, 10, 15, 20, 30, 45, 60, 90, 120};
    return values;
}

SpectrumViewer::SpectrumViewer(std::shared_ptr<Signalry::FFTHistory> history, bool withDebugTable,
    bool withWaveform, bool withFFTVisualization, QWidget* parent)
    : QWidget(parent)
    , m_history(std::move(history))
{
    auto* layout = new QVBoxLayout(this);
    // Has to run before the end of the constructor, which uses the frequency combo made here.
    // Being added to the layout first also puts the row above the splitter.
    buildToolRow(layout);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);

    // One looks object is shared by the spectrum, the spectrogram and the slice, so a change of
    // colors or font size reaches them together.
    auto looks = std::make_shared<SpectrumLooks>();
    m_spectrogram = new Spectrogram2D(looks, m_history, this);
    m_spectrum = new Spectrum2D(looks, m_history, this);
    if (withDebugTable) {
        auto* beside = new QSplitter(Qt::Horizontal, splitter);
        beside->addWidget(m_spectrum);
        m_debugTable = new PitchDebugInfoTable(this);
        beside->addWidget(m_debugTable);
        beside->setSizes({600, 400});
        splitter->addWidget(beside);
    } else {
        splitter->addWidget(m_spectrum);
    }
    if (withFFTVisualization) {
        m_fftVisualization = new FFTVisualization(m_history, this);
        splitter->addWidget(m_fftVisualization);
    }
    // The order of the addWidget calls is the order from top to bottom, which is why the
    // spectrogram, though created first, is added only now. The splitter also takes over as the
    // parent of what it is given.
    splitter->addWidget(m_spectrogram);
    connect(m_spectrogram, &Spectrogram2D::pointSelected, this, &SpectrumViewer::showSpectrogramAt);
    connect(m_spectrogram, &Spectrogram2D::frequencyScaleUpdated, m_spectrum, &Spectrum2D::setFrequencyScale);
    if (m_debugTable)
        connect(m_spectrogram, &Spectrogram2D::pointSelected, m_debugTable, &PitchDebugInfoTable::pointSelected);
    if (withWaveform) {
        m_waveform = new Waveform2D(m_history, this);
        splitter->addWidget(m_waveform);
        connect(m_spectrogram, &Spectrogram2D::pixelsPerSecondUpdated, m_waveform, &Waveform2D::setPixelsPerSecond);
    }
    m_slice = new SpectrogramSliceWidget(looks, m_history, this);
    splitter->addWidget(m_slice);
    connect(m_spectrogram, &Spectrogram2D::pixelsPerSecondUpdated, m_slice,
        [slice = m_slice](float pixelsPerSecond) { slice->setPixelsPerSecond(pixelsPerSecond); });
    connect(m_spectrogram, &Spectrogram2D::leftEdgeTimeUpdated, m_slice,
        [slice = m_slice](float seconds) { slice->setLeftEdgeSeconds(seconds); });
    // The slice follows the bin of the selected point and drops the sample index;
    // showSpectrogramAt does the reverse.
    connect(m_spectrogram, &Spectrogram2D::pointSelected, m_slice,
        [slice = m_slice](int, int bin) { slice->setBin(bin); });
    // The signals connected above report only later changes, so the slice has to fetch the
    // starting values itself.
    m_slice->setLeftEdgeSeconds(m_spectrogram->leftEdgeSeconds());
    m_slice->setPixelsPerSecond(m_spectrogram->pixelsPerSecond());
    // Equal sizes share the height evenly, whatever number of optional views was added.
    splitter->setSizes(QList<int>(splitter->count(), 400));

    // The combo shows 5000 Hz from the start, so the views show it too.
    m_maxFrequencyCombo->setCurrentIndex(startMaxFrequencyIndex);
    // Called by hand because activated is emitted for a choice by the user, not for
    // setCurrentIndex.
    selectMaxFrequency(startMaxFrequencyIndex);
}

SpectrumViewer::~SpectrumViewer() = default;

void SpectrumViewer::buildToolRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    layout->addLayout(row, 0);
    row->addWidget(new QLabel(tr("Maximum frequency"), this));
    m_maxFrequencyCombo = comboOf(maxFrequencies(), QStringLiteral("%1 Hz"), this);
    connect(m_maxFrequencyCombo, &QComboBox::activated, this, &SpectrumViewer::selectMaxFrequency);
    row->addWidget(m_maxFrequencyCombo);
    row->addWidget(new QLabel(tr("Time span"), this));
    m_timeSpanCombo = comboOf(timeSpans(), QStringLiteral("%1 seconds"), this);
    // No span is in effect until the user picks one.
    m_timeSpanCombo->setCurrentIndex(-1);
    connect(m_timeSpanCombo, &QComboBox::activated, this, &SpectrumViewer::selectTimeRange);
    row->addWidget(m_timeSpanCombo);
    auto* button = new QPushButton(tr("Snapshot"), this);
    connect(button, &QPushButton::clicked, this, &SpectrumViewer::snapshot);
    row->addWidget(button);
    row->addStretch(100);
}

void SpectrumViewer::setPeakHistory(std::shared_ptr<Hearken::FFTPeakHistory> peakHistory,
    const std::vector<float>* audioSignal)
{
    m_spectrum->setPeakHistory(peakHistory);
    m_spectrogram->setPeakHistory(peakHistory);
    if (m_debugTable)
        m_debugTable->setPeakHistory(peakHistory);
    // Without a waveform view or a signal this step is skipped, and a waveform shown earlier
    // stays. The waveform keeps its own copy of the samples.
    if (m_waveform && audioSignal)
        m_waveform->setAudioSignal(*audioSignal);
}

void SpectrumViewer::showSpectrogramAt(int sampleIndex, int)
{
    m_spectrum->selectSampleIndex(sampleIndex);
    if (m_fftVisualization)
        m_fftVisualization->selectSampleIndex(sampleIndex);
}

void SpectrumViewer::selectMaxFrequency(int index)
{
    // The sign is tested first, since a negative index such as the -1 of an empty choice would
    // become a huge size_t.
    if (index < 0 || size_t(index) >= maxFrequencies().size())
        return;
    const float hz = maxFrequencies()[size_t(index)];
    m_spectrum->setMaxFrequency(hz);
    m_spectrogram->setMaxFrequency(hz);
}

void SpectrumViewer::selectTimeRange(int index)
{
    if (index < 0 || size_t(index) >= timeSpans().size())
        return;
    m_spectrogram->setTimeRange(timeSpans()[size_t(index)]);
}

void SpectrumViewer::snapshot()
{
    // The time is taken once, so the pictures of one batch share the same prefix and can be
    // matched by name.
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QString prefix = QStringLiteral("snapshot-") + stamp;
    std::vector<std::pair<QWidget*, QString>> shots{
        {m_spectrum, prefix + QStringLiteral("-spectrum.png")},
        {m_spectrogram, prefix + QStringLiteral("-spectrogram.png")}};
    if (m_waveform)
        shots.emplace_back(m_waveform, prefix + QStringLiteral("-waveform.png"));
    for (const auto& [widget, name] : shots) {
        auto* shot = new Widgetry::Snapshot(widget, name, true);
        connect(shot, &Widgetry::Snapshot::saved, this, &SpectrumViewer::snapshotCompleted);
        // Each shot adds one here and takes one off in snapshotCompleted. A second click while
        // shots are pending joins the same count, so both batches end in one message.
        ++m_pendingSnapshots;
    }
}

void SpectrumViewer::snapshotCompleted(bool ok)
{
    // One failure marks the whole batch. With three shots of which the second fails, the count
    // goes 2, 1, 0 and the message after the third still reports the failure.
    m_snapshotFailed = m_snapshotFailed || !ok;
    if (--m_pendingSnapshots > 0)
        return;
    m_pendingSnapshots = 0;
    const bool failed = m_snapshotFailed;
    // Cleared before the message is built, so the next batch starts without the old failure.
    m_snapshotFailed = false;
    auto* box = new Widgetry::KorvMessageBox(failed ? 2 : 0,
        failed ? tr("Some snapshots could not be saved") : tr("Saved snapshots to desktop"), QMessageBox::Ok,
        QMessageBox::Ok, this);
    box->setWindowTitle(failed ? tr("Snapshots not saved") : tr("Snapshots saved"));
}

} // namespace HearkenUI
