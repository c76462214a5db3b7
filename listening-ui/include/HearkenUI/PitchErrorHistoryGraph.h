#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QColor>
#include <QFrame>
#include <QPolygonF>

#include <memory>

namespace Hearken {
class PitchHistoryMonophonic;
}

namespace HearkenUI {

class TuningAccuracy;

// The offset over the recent estimates as a line scrolling to the left, newest at the right, sharp
// up; a line breaks at silence and at jumps, and a long one is named after its note.
class HEARKENUI_EXPORT PitchErrorHistoryGraph : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor approveColor MEMBER m_approveColor)
    Q_PROPERTY(QColor lineColor MEMBER m_lineColor)

public:
    PitchErrorHistoryGraph(std::shared_ptr<Hearken::PitchHistoryMonophonic> history,
                           std::shared_ptr<TuningAccuracy> accuracy, QWidget* parent = nullptr);
    ~PitchErrorHistoryGraph() override;

    void setA4RefHz(float hz) { m_a4RefHz = hz; }
    float a4RefHz() const { return m_a4RefHz; }

    // Pixels per estimate for a graph of the width.
    static float stepForWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void estimateAdded();
    void drawPitchName(QPainter& painter, QPointF point, float pitchHz);

    std::shared_ptr<Hearken::PitchHistoryMonophonic> m_history;
    std::shared_ptr<TuningAccuracy> m_accuracy;
    QPolygonF m_line;
    float m_a4RefHz = 440.0f;
    float m_lastY = -1.0f;
    float m_lastPitch = -1.0f;
    QColor m_approveColor{0, 255, 0};
    QColor m_lineColor{255, 255, 255};
};

} // namespace HearkenUI
