#pragma once

#include <SieveBenchUI/sievebenchui_export.h>

#include <Sieve/FilterParameters.h>

#include <QPointF>
#include <QWidget>

#include <vector>

namespace SieveBenchUI {

// Draws the amplitude response of a designed filter from 20 Hz to 22050 Hz, white on black, by default
// with a logarithmic frequency axis and level scale: the response's highest point on the top edge,
// each 10 dB below it H / range further down, down to 50 units. A click or a drag with a button held
// puts a cursor at that column, read out as frequency and level in the logarithmic scale. A response
// with no positive finite maximum (an empty filter) draws the background only. Owned by its Qt
// parent; GUI thread only.
class SIEVEBENCHUI_EXPORT FrequencyResponse : public QWidget
{
    Q_OBJECT

public:
    explicit FrequencyResponse(QWidget* parent = nullptr);

    // Copies the filter and repaints.
    void setFilterParameters(const Sieve::IIR::FilterParameters<float>& parameters);
    const Sieve::IIR::FilterParameters<float>& filterParameters() const { return m_parameters; }

    // Stores and repaints.
    void setLogarithmicInUse(bool logarithmic);
    bool isLogarithmicInUse() const { return m_logarithmic; }
    // Store only; the next paint uses them.
    void setLogarithmicRange(float range) { m_logarithmicRange = range; }
    void setSampleRate(float sampleRate) { m_sampleRate = sampleRate; }

    // The frequency in Hz at column x of the current width, on the current axis.
    float frequencyAt(int x) const;
    // The cursor column, -1 while there is none.
    int cursorX() const { return m_cursorX; }

    // What the last paint evaluated and drew: width + 1 values and points, the points empty when
    // the response had nothing to draw.
    const std::vector<float>& amplitudes() const { return m_amplitudes; }
    const std::vector<QPointF>& points() const { return m_points; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    float amplitudeAt(float frequency) const;
    float levelY(float relative) const;
    void placeCursor(QMouseEvent* event);
    void drawReadout(QPainter& painter, float maximum);

    Sieve::IIR::FilterParameters<float> m_parameters;
    float m_lowestFrequency = 20.0f;
    float m_highestFrequency = 22050.0f;
    float m_sampleRate = 44100.0f;
    bool m_logarithmic = true;
    float m_logarithmicRange = 40.0f;
    int m_cursorX = -1;
    // Resized on each paint rather than made anew.
    std::vector<float> m_amplitudes;
    std::vector<QPointF> m_points;
};

} // namespace SieveBenchUI
