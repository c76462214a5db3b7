/*
 * Keeps a slider and a spin box showing the same number, whichever of the two is moved. The two
 * init calls bind either an integer pair, where the slider position is the value itself, or a
 * double pair, where sliderSteps positions are mapped linearly onto the range. value() reads the
 * spin box, so the coarser slider does not round it. m_updating is set around changes made here,
 * so that the signal one control sends back does not overwrite the other.
 */
#include <Widgetry/SliderAndSpinboxLogic.h>

#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace Widgetry {

namespace {

// Enough decimals to show a step of the slider over the range.
int decimalsFor(double minimum, double maximum)
{
    // With 1000 steps, a range of -30 to 0 has a step of 0.03; -log10 of that is 1.52, rounded up
    // to 2 decimals.
    const double step = (maximum - minimum) / SliderAndSpinboxLogic::sliderSteps;
    // An empty range would put zero into log10; the negated test catches NaN as well.
    if (!(step > 0.0))
        return 2;
    return std::clamp(int(std::ceil(-std::log10(step))), 1, 6);
}

} // namespace

SliderAndSpinboxLogic::SliderAndSpinboxLogic(QObject* parent)
    : QObject(parent)
{
}

SliderAndSpinboxLogic::~SliderAndSpinboxLogic() = default;

void SliderAndSpinboxLogic::init(QSlider* slider, QSpinBox* spinBox, int minimum, int maximum, int value)
{
    m_slider = slider;
    m_intSpinBox = spinBox;
    m_doubleSpinBox = nullptr;
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_updating = true;
    slider->setRange(minimum, int(m_maximum));
    spinBox->setRange(minimum, int(m_maximum));
    m_updating = false;
    connect(slider, &QSlider::valueChanged, this, &SliderAndSpinboxLogic::sliderMoved);
    connect(spinBox, &QSpinBox::valueChanged, this, [this](int v) { spinBoxChanged(v); });
    setValueInt(value);
}

void SliderAndSpinboxLogic::init(
    QSlider* slider, QDoubleSpinBox* spinBox, double minimum, double maximum, double value)
{
    m_slider = slider;
    m_intSpinBox = nullptr;
    m_doubleSpinBox = spinBox;
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_updating = true;
    slider->setRange(0, sliderSteps);
    // The decimals come before the range because QDoubleSpinBox rounds its limits to the decimals
    // it has at that moment.
    spinBox->setDecimals(decimalsFor(m_minimum, m_maximum));
    spinBox->setRange(m_minimum, m_maximum);
    spinBox->setSingleStep((m_maximum - m_minimum) / 100.0);
    m_updating = false;
    connect(slider, &QSlider::valueChanged, this, &SliderAndSpinboxLogic::sliderMoved);
    connect(spinBox, &QDoubleSpinBox::valueChanged, this, &SliderAndSpinboxLogic::spinBoxChanged);
    setValueDouble(value);
}

double SliderAndSpinboxLogic::value() const
{
    if (m_intSpinBox)
        return m_intSpinBox->value();
    if (m_doubleSpinBox)
        return m_doubleSpinBox->value();
    return 0.0;
}

void SliderAndSpinboxLogic::setValueInt(int value)
{
    setValueDouble(value);
}

void SliderAndSpinboxLogic::setValueDouble(double value)
{
    if (!m_slider)
        return;
    value = std::clamp(value, m_minimum, m_maximum);
    m_updating = true;
    if (m_intSpinBox) {
        m_intSpinBox->setValue(int(std::lround(value)));
        m_slider->setValue(int(std::lround(value)));
    } else if (m_doubleSpinBox) {
        m_doubleSpinBox->setValue(value);
        m_slider->setValue(sliderPosition(value));
    }
    m_updating = false;
}

int SliderAndSpinboxLogic::sliderPosition(double value) const
{
    const double range = m_maximum - m_minimum;
    if (!(range > 0.0))
        return 0;
    return int(std::lround((value - m_minimum) / range * sliderSteps));
}

double SliderAndSpinboxLogic::valueOfPosition(int position) const
{
    return m_minimum + (m_maximum - m_minimum) * position / sliderSteps;
}

void SliderAndSpinboxLogic::sliderMoved(int position)
{
    if (m_updating)
        return;
    m_updating = true;
    if (m_intSpinBox)
        m_intSpinBox->setValue(position);
    else if (m_doubleSpinBox)
        m_doubleSpinBox->setValue(valueOfPosition(position));
    m_updating = false;
}

void SliderAndSpinboxLogic::spinBoxChanged(double value)
{
    if (m_updating || !m_slider)
        return;
    // Without the flag the slider's rounded position would come back as the value: in -30 to 0,
    // typing -7.25 moves the slider to 758, which stands for -7.26.
    m_updating = true;
    m_slider->setValue(m_intSpinBox ? int(value) : sliderPosition(value));
    m_updating = false;
}

} // namespace Widgetry
