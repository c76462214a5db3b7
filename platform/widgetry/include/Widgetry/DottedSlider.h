#pragma once

#include <Widgetry/widgetry_export.h>

#include <QWidget>

#include <vector>

namespace Widgetry {

// A horizontal slider over a float range with dots marking chosen values. Dragging moves the value
// in steps of a tenth; near a dot it snaps onto the dot.
class WIDGETRY_EXPORT DottedSlider : public QWidget
{
    Q_OBJECT

public:
    explicit DottedSlider(QWidget* parent = nullptr);

    // A reversed range is put in order; the value is kept inside it.
    void setRange(float minimum, float maximum);
    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }
    // Clamped into the range; emits valueChanged when the value changes.
    void setValue(float value);
    float value() const { return m_value; }
    void addDotValue(float value);
    const std::vector<float>& dotValues() const { return m_dots; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(float value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    float valueAt(float x) const;
    float xOf(float value) const;
    float margin() const;

    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
    float m_value = 0.0f;
    std::vector<float> m_dots;
};

} // namespace Widgetry
