#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QPoint>
#include <QPolygonF>
#include <QWidget>

#include <memory>

namespace Signalry {
class FFTHistory;
}

namespace HearkenUI {

// The second spectrum of one FFT sample (its autocorrelation lags, in pairs) as two curves, with
// position marks in hertz and a readout at the mouse; digit keys draw division lines.
class HEARKENUI_EXPORT FFTVisualization : public QWidget
{
    Q_OBJECT

public:
    explicit FFTVisualization(std::shared_ptr<Signalry::FFTHistory> history, QWidget* parent = nullptr);
    ~FFTVisualization() override;

    int sampleIndex() const { return m_sampleIndex; }
    float binToX(float bin) const;
    float xToBin(float x) const;
    float xToFrequency(float x) const;

public slots:
    void selectSampleIndex(int index);
    void setFrequencyScale(float scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    float pixelsPerBin() const;
    static int xUnitsHeight() { return 22; }
    static int yUnitsWidth() { return 90; }
    void drawMarks(QPainter& painter);
    void drawReadout(QPainter& painter, float middle);

    std::shared_ptr<Signalry::FFTHistory> m_history;
    int m_sampleIndex = 0;
    float m_frequencyScale = 1.0f;
    int m_divisions = 0;
    QPoint m_mousePoint;
    QPolygonF m_real;
    QPolygonF m_imaginary;
};

} // namespace HearkenUI
