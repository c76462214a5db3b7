#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QColor>
#include <QFrame>
#include <QString>

#include <memory>

namespace Hearken {
class PitchHistoryMonophonic;
}

namespace HearkenUI {

class TuningAccuracy;

// The target note's name with arrows saying which way to tune: down when sharp, up when flat, both
// in the approve colour when in tune.
class HEARKENUI_EXPORT PitchNameDisplay : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor approveColor MEMBER m_approveColor)
    Q_PROPERTY(QColor activeColor MEMBER m_activeColor)
    Q_PROPERTY(QColor inactiveColor MEMBER m_inactiveColor)

public:
    PitchNameDisplay(std::shared_ptr<Hearken::PitchHistoryMonophonic> history,
                     std::shared_ptr<TuningAccuracy> accuracy, QWidget* parent = nullptr);
    ~PitchNameDisplay() override;

    void setA4RefHz(float hz) { m_a4RefHz = hz; }
    float a4RefHz() const { return m_a4RefHz; }
    QString noteName() const { return m_noteName; }
    // Clamped to half a semitone; below -500 before the first voiced estimate.
    float offset() const { return m_offset; }

public slots:
    void estimateUpdated();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Hearken::PitchHistoryMonophonic> m_history;
    std::shared_ptr<TuningAccuracy> m_accuracy;
    float m_a4RefHz = 440.0f;
    QString m_noteName;
    float m_offset = -1000.0f;
    QColor m_approveColor{0, 255, 0};
    QColor m_activeColor{180, 180, 180};
    QColor m_inactiveColor{128, 128, 128};
};

} // namespace HearkenUI
