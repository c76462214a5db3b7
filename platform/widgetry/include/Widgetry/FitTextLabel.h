#pragma once

#include <Widgetry/widgetry_export.h>

#include <QLabel>

namespace Widgetry {

// A one-line label whose font shrinks so that the text fits its width and height, up to a largest
// pixel size.
class WIDGETRY_EXPORT FitTextLabel : public QLabel
{
    Q_OBJECT

public:
    FitTextLabel(const QString& text, QWidget* parent = nullptr, float maxPixelSize = 30.0f);

    // Sets the text and fits it at once.
    void setText2(const QString& text);
    int fittedPixelSize() const { return m_fittedPixelSize; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    float m_maxPixelSize;
    int m_fittedPixelSize = 0;
};

} // namespace Widgetry
