#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QSplitter;
class QVBoxLayout;

namespace Signalry {
class FFTHistory;
}
namespace Hearken {
class FFTPeakHistory;
}

namespace HearkenUI {

class FFTVisualization;
class PitchDebugInfoTable;
class Spectrogram2D;
class Spectrum2D;
class SpectrogramSliceWidget;
class Waveform2D;

// The spectrum analysis window over one FFT history: a tool row (maximum frequency, time span,
// snapshot) above a splitter with the spectrum, the optional FFT view, the spectrogram, the optional
// waveform and the slice. The spectrogram leads: its selection, zoom and scroll drive the others.
class HEARKENUI_EXPORT SpectrumViewer : public QWidget
{
    Q_OBJECT

public:
    SpectrumViewer(std::shared_ptr<Signalry::FFTHistory> history, bool withDebugTable, bool withWaveform,
        bool withFFTVisualization, QWidget* parent = nullptr);
    ~SpectrumViewer() override;

    std::shared_ptr<Signalry::FFTHistory> history() const { return m_history; }
    void setPeakHistory(std::shared_ptr<Hearken::FFTPeakHistory> peakHistory, const std::vector<float>* audioSignal);

    static const std::vector<float>& maxFrequencies();
    static const std::vector<float>& timeSpans();

private slots:
    void showSpectrogramAt(int sampleIndex, int bin);
    void selectMaxFrequency(int index);
    void selectTimeRange(int index);
    void snapshot();
    void snapshotCompleted(bool ok);

private:
    void buildToolRow(QVBoxLayout* layout);

    std::shared_ptr<Signalry::FFTHistory> m_history;
    Spectrum2D* m_spectrum = nullptr;
    FFTVisualization* m_fftVisualization = nullptr;
    Spectrogram2D* m_spectrogram = nullptr;
    SpectrogramSliceWidget* m_slice = nullptr;
    PitchDebugInfoTable* m_debugTable = nullptr;
    Waveform2D* m_waveform = nullptr;
    QComboBox* m_maxFrequencyCombo = nullptr;
    QComboBox* m_timeSpanCombo = nullptr;
    int m_pendingSnapshots = 0;
    bool m_snapshotFailed = false;
};

} // namespace HearkenUI
