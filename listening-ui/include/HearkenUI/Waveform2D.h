#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QPoint>
#include <QWidget>

#include <memory>
#include <vector>

namespace Signalry {
class FFTHistory;
class FFTSample;
}

namespace HearkenUI {

// The recorded signal, or the analysis windows of FFT samples, on the spectrogram's time axis. A
// left click cycles the mode: 0 the signal, 1 the input window under the click, 2 its windowed
// form, 3 every third windowed frame in view counted from the clicked one.
class HEARKENUI_EXPORT Waveform2D : public QWidget
{
    Q_OBJECT

public:
    explicit Waveform2D(std::shared_ptr<Signalry::FFTHistory> history, QWidget* parent = nullptr);
    ~Waveform2D() override;

    void setAudioSignal(const std::vector<float>& signal);
    int displayMode() const { return m_mode; }
    float pixelsPerSecond() const { return m_pixelsPerSecond; }

public slots:
    void setPixelsPerSecond(float pixelsPerSecond);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    float secondsToX(float seconds) const;
    float xToSeconds(float x) const;
    static int xUnitsHeight() { return 22; }
    static int yUnitsWidth() { return 90; }
    float samplesPerPixel() const;
    void drawCentreLine(QPainter& painter);
    void drawColumn(QPainter& painter, int x, const std::vector<float>& buffer, size_t from, size_t to);
    void drawPCM(QPainter& painter);
    void drawWindow(QPainter& painter);
    void drawSingleWindow(QPainter& painter, const Signalry::FFTSample& sample);
    void drawSingleWindow(QPainter& painter, int index);

    std::shared_ptr<Signalry::FFTHistory> m_history;
    std::vector<float> m_signal;
    int m_mode = 0;
    float m_pixelsPerSecond = 500.0f;
    QPoint m_mousePoint;
};

} // namespace HearkenUI
