#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QImage>
#include <QPoint>
#include <QPolygonF>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;
class QScrollBar;

namespace Signalry {
class FFTHistory;
}
namespace Hearken {
class FFTPeakHistory;
}

namespace HearkenUI {

class SpectrumLooks;

// A scrolling spectrogram of an FFT history: time to the right, frequency upwards, one cached image
// column per FFT sample, with the detected pitch drawn over it and a crosshair readout. Shift-drag
// zooms both axes; + and - change the gain, C the colours, F and Shift+F the font, M the crosshair
// and P the pitch overlay. A press selects a sample and bin, announced by pointSelected.
class HEARKENUI_EXPORT Spectrogram2D : public QWidget
{
    Q_OBJECT

public:
    Spectrogram2D(std::shared_ptr<SpectrumLooks> looks, std::shared_ptr<Signalry::FFTHistory> history,
        QWidget* parent = nullptr);
    ~Spectrogram2D() override;

    void setPeakHistory(std::shared_ptr<Hearken::FFTPeakHistory> peakHistory);
    void setMaxFrequency(float hz);
    void setTimeRange(float seconds);
    float leftEdgeSeconds() const;
    float pixelsPerSecond() const { return m_pixelsPerSecond; }
    float frequencyScale() const { return m_frequencyScale; }
    float gain() const { return m_gain; }
    // The cached image and how many of its columns are coloured, for inspection.
    const QImage& image() const { return m_image; }
    int drawnColumns() const { return m_drawnColumns; }
    QScrollBar* scrollBar() const { return m_scrollBar; }
    // Graph geometry.
    float graphLeft() const;
    float graphWidth() const;
    float graphHeight() const;
    float frequencyToY(float hz) const;
    // The smallest spacing of the frequency marks in Hz, 0 when none fits.
    float frequencyMarkStep() const;

signals:
    void pointSelected(int sampleIndex, int bin);
    void frequencyScaleUpdated(float scale);
    void pixelsPerSecondUpdated(float pixelsPerSecond);
    void leftEdgeTimeUpdated(float seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void sampleAdded();

private:
    float yToFrequency(float y) const;
    int yToBin(float y) const;
    float secondsToX(float seconds) const;
    float xToSeconds(float x) const;
    int sampleIndex(QPoint point) const;
    float fullSpectrumHeight() const;
    float visibleSeconds() const;
    float topFrequency() const;
    void updateScrollBarParameters();
    void announceLeftEdge();
    void updateImage();
    void drawPitchOverlay(QPainter& painter);
    void drawCrosshair(QPainter& painter);
    void drawTimeMarks(QPainter& painter);
    void drawFrequencyMarks(QPainter& painter);

    std::shared_ptr<Signalry::FFTHistory> m_history;
    std::shared_ptr<Hearken::FFTPeakHistory> m_peakHistory;
    std::shared_ptr<SpectrumLooks> m_looks;
    QImage m_image;
    int m_drawnColumns = 0;
    QPoint m_mousePoint;
    bool m_dragging = false;
    bool m_peaksShown = true;
    bool m_crosshairShown = true;
    float m_frequencyScale = 1.0f;
    float m_pixelsPerSecond = 500.0f;
    float m_gain = 1.0f;
    float m_announcedLeftEdge = 0.0f;
    std::vector<QPolygonF> m_polylines;
    int m_polylinesInUse = 0;
    QScrollBar* m_scrollBar = nullptr;
};

} // namespace HearkenUI
