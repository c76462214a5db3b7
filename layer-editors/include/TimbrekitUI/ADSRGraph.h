#pragma once

#include <TimbrekitUI/timbrekitui_export.h>

#include <Timbrekit/ADSRDynamics.h>

#include <QPointF>
#include <QWidget>

#include <memory>
#include <vector>

namespace TimbrekitUI {

// A plot of an envelope's control points over time, with the time axis labelled below it. Hovering
// highlights the nearest point within the pick distance; a left drag moves it (a drag in empty space
// pans), Shift and a left drag zooms into the marked span, Control and a left click zooms out, and the
// context menu adds and removes points. Every change goes through the definition's operations,
// which take its mutex, and what a paint or hit test needs is copied under that mutex, so the
// envelope can be edited while it plays.
class TIMBREKITUI_EXPORT ADSRGraph : public QWidget
{
    Q_OBJECT

public:
    static constexpr float minPixelsPerMillisecond = 0.01f;
    static constexpr float maxPixelsPerMillisecond = 1000.0f;

    ADSRGraph(std::shared_ptr<Timbrekit::ADSRDynamics::Definition> definition, QWidget* parent);
    ~ADSRGraph() override;

    float pixelsPerMillisecond() const { return m_pixelsPerMillisecond; }
    float viewStart() const { return m_viewStart; }
    int highlightedPoint() const { return m_highlightedPoint; }
    bool isSelecting() const { return m_selecting; }
    int activeHeight() const;

    // Milliseconds and level of a widget position, and back.
    QPointF mapToGraph(QPointF position) const;
    QPointF mapFromGraph(float timeMS, float level) const;
    // Milliseconds between two labelled ticks: the first of 1, 2, 5, 10, 20, 50, ... at least 60
    // pixels apart.
    static float tickSpacing(float pixelsPerMillisecond);

public slots:
    void addControlPoint();
    void removeControlPoint();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct PointView
    {
        float timeMS;
        float level;
    };

    // The points' absolute times and levels, taken under the definition's mutex.
    std::vector<PointView> pointsNow() const;
    void highlightClosestControlPoint(QPointF position);
    void moveControlPoint(QPointF position);
    void openContextMenu(QPointF globalPosition);
    void scrollView(QPointF position);
    void zoomOut(float factor);
    void zoomToSelection();
    void setPixelsPerMillisecond(float pixelsPerMillisecond);

    std::shared_ptr<Timbrekit::ADSRDynamics::Definition> m_definition;
    float m_pixelsPerMillisecond = 1.0f;
    float m_viewStart = 0.0f;
    int m_highlightedPoint = -1;
    int m_pickDistance = 10;
    int m_bottomMargin = 20;
    bool m_selecting = false;
    QPointF m_lastMousePosition;
    QPointF m_pressPosition;
};

} // namespace TimbrekitUI
