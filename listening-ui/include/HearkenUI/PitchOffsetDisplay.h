#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QColor>
#include <QFrame>

#include <memory>

namespace Hearken {
class PitchHistoryMonophonic;
}

namespace HearkenUI {

class TuningAccuracy;

// A needle gauge of the newest estimate's offset from its target key: half a semitone reaches the
// end of the arc, sharp to the right. After the sound stops the needle stays in the inactive colour.
class HEARKENUI_EXPORT PitchOffsetDisplay : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor lineColor MEMBER m_lineColor)
    Q_PROPERTY(QColor approveColor MEMBER m_approveColor)
    Q_PROPERTY(QColor needleColorActive MEMBER m_needleColorActive)
    Q_PROPERTY(QColor needleColorInactive MEMBER m_needleColorInactive)
    Q_PROPERTY(QColor bgColor MEMBER m_bgColor)

public:
    PitchOffsetDisplay(std::shared_ptr<Hearken::PitchHistoryMonophonic> history,
                       std::shared_ptr<TuningAccuracy> accuracy, QWidget* parent = nullptr);
    ~PitchOffsetDisplay() override;

    // Used from the next repaint on.
    void setA4RefHz(float hz) { m_a4RefHz = hz; }
    float a4RefHz() const { return m_a4RefHz; }
    // Radians right of vertical; below -500 before the first voiced estimate.
    float needleAngle() const { return m_needleAngle; }

public slots:
    void estimateUpdated();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Hearken::PitchHistoryMonophonic> m_history;
    std::shared_ptr<TuningAccuracy> m_accuracy;
    float m_a4RefHz = 440.0f;
    float m_needleAngle = -1000.0f;
    QColor m_lineColor{255, 255, 0};
    QColor m_needleColorActive{255, 255, 0};
    QColor m_needleColorInactive{255, 255, 0};
    QColor m_approveColor{0, 255, 0};
    QColor m_bgColor{0, 0, 0};
};

} // namespace HearkenUI
