#pragma once

#include <Widgetry/widgetry_export.h>

#include <QObject>
#include <QPointer>

class QDoubleSpinBox;
class QSlider;
class QSpinBox;

namespace Widgetry {

// Keeps one slider and one spin box showing the same value within a range: moving either moves the
// other. For a whole-number range the slider's positions are the values themselves; for a range of
// doubles the slider has sliderSteps positions spread evenly over it, and the spin box holds the
// exact value. Values outside the range are held to its ends.
class WIDGETRY_EXPORT SliderAndSpinboxLogic : public QObject
{
public:
    static constexpr int sliderSteps = 1000;

    explicit SliderAndSpinboxLogic(QObject* parent = nullptr);
    ~SliderAndSpinboxLogic() override;

    void init(QSlider* slider, QSpinBox* spinBox, int minimum, int maximum, int value);
    void init(QSlider* slider, QDoubleSpinBox* spinBox, double minimum, double maximum, double value);

    // The spin box's value; 0 before init.
    double value() const;
    void setValueInt(int value);
    void setValueDouble(double value);

private:
    int sliderPosition(double value) const;
    double valueOfPosition(int position) const;
    void sliderMoved(int position);
    void spinBoxChanged(double value);

    QPointer<QSlider> m_slider;
    QPointer<QSpinBox> m_intSpinBox;
    QPointer<QDoubleSpinBox> m_doubleSpinBox;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    bool m_updating = false;
};

} // namespace Widgetry
