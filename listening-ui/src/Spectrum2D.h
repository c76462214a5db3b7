#pragma once

#include <QPoint>
#include <QWidget>

#include <memory>

namespace Signalry {
class FFTHistory;
}
namespace Hearken {
class FFTPeakHistory;
}

namespace HearkenUI {

class SpectrumLooks;

// The magnitude spectrum of one FFT sample in decibels below its maximum, with the detected peaks,
// harmonic division lines (digit keys) and a readout at the mouse (M); S switches the peaks.
class Spectrum2D : public QWidget
{
    Q_OBJECT
    // Readable by name from outside the library, where the class itself is not exported.
    Q_PROPERTY(float frequencyScale READ frequencyScale)
    Q_PROPERTY(int sampleIndex READ sampleIndex)

public:
    Spectrum2D(std::shared_ptr<SpectrumLooks> looks, std::shared_ptr<Signalry::FFTHistory> history,
        QWidget* parent = nullptr);
    ~Spectrum2D() override;

    void setMaxFrequency(float hz);
    void setPeakHistory(std::shared_ptr<Hearken::FFTPeakHistory> peakHistory);
    float frequencyScale() const { return m_frequencyScale; }
    int sampleIndex() const { return m_sampleIndex; }

public slots:
    void sampleAdded();
    void selectSampleIndex(int index);
    void setFrequencyScale(float scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    float pixelsPerBin() const;
    float graphLeft() const;
    void drawGrid(QPainter& painter);
    void drawCurve(QPainter& painter, const std::vector<float>& magnitudes, float top, float ppb);
    void drawPeaks(QPainter& painter, float ppb);
    void drawDivisions(QPainter& painter);
    void drawReadout(QPainter& painter, const std::vector<float>& magnitudes, float ppb);

    std::shared_ptr<Signalry::FFTHistory> m_history;
    std::shared_ptr<Hearken::FFTPeakHistory> m_peakHistory;
    std::shared_ptr<SpectrumLooks> m_looks;
    int m_sampleIndex = 0;
    float m_frequencyScale = 1.0f;
    bool m_peaksShown = true;
    bool m_readoutShown = true;
    QPoint m_mousePoint;
    int m_divisions = 0;
};

} // namespace HearkenUI
