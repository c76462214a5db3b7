#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QPolygonF>
#include <QWidget>

#include <memory>

namespace Signalry {
class FFTHistory;
}

namespace HearkenUI {

class SpectrumLooks;

// One frequency bin of an FFT history over time, in decibels below the loudest visible value, on the
// spectrogram's time axis (5 pixels per dB). Without a valid bin it stays black.
class HEARKENUI_EXPORT SpectrogramSliceWidget : public QWidget
{
public:
    SpectrogramSliceWidget(std::shared_ptr<SpectrumLooks> looks, std::shared_ptr<Signalry::FFTHistory> history,
        QWidget* parent = nullptr);
    ~SpectrogramSliceWidget() override;

    void setBin(int bin);
    void setLeftEdgeSeconds(float seconds);
    void setPixelsPerSecond(float pixelsPerSecond);
    // Shows the bin from one time to another over the widget's width; nothing changes when the
    // range is empty.
    void visualizeSlice(float fromSeconds, float toSeconds, int bin);

    int bin() const { return m_bin; }
    float leftEdgeSeconds() const { return m_leftEdge; }
    float pixelsPerSecond() const { return m_pixelsPerSecond; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float secondsToX(float seconds) const;
    void drawTimeMarks(QPainter& painter);

    std::shared_ptr<SpectrumLooks> m_looks;
    std::shared_ptr<Signalry::FFTHistory> m_history;
    float m_leftEdge = 0.0f;
    float m_pixelsPerSecond = 500.0f;
    int m_bin = -1;
    QPolygonF m_curve;
};

} // namespace HearkenUI
