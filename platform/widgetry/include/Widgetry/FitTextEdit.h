#pragma once

#include <Widgetry/widgetry_export.h>

#include <QTextEdit>

namespace Widgetry {

// Read-only rich text whose font shrinks until the whole text fits the widget, up to a largest pixel
// size. With a transparent background it has no frame and lets its parent show through.
class WIDGETRY_EXPORT FitTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    FitTextEdit(const QString& richText, QWidget* parent = nullptr, float maxPixelSize = 50.0f,
                bool transparentBackground = false);

    void setRichText(const QString& richText);
    // The pixel size the text was last fitted at.
    int fittedPixelSize() const { return m_fittedPixelSize; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    float m_maxPixelSize;
    int m_fittedPixelSize = 0;
};

} // namespace Widgetry
