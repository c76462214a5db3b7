/*
 * Shows text, measured as one line, in the largest pixel size up to a maximum that fits the label,
 * stepping down from the maximum.
 */
#include <Widgetry/FitTextLabel.h>

#include <QFontMetricsF>

#include <algorithm>

namespace Widgetry {

FitTextLabel::FitTextLabel(const QString& text, QWidget* parent, float maxPixelSize)
    : QLabel(parent)
    , m_maxPixelSize(std::max(1.0f, maxPixelSize))
{
    setAlignment(Qt::AlignCenter);
    setText2(text);
}

// New text belongs here: the inherited setText() alone keeps the size fitted to the old text until
// the next resize.
void FitTextLabel::setText2(const QString& text)
{
    setText(text);
    fit();
}

QSize FitTextLabel::minimumSizeHint() const
{
    // Lets a layout shrink the label below its text, which fit() then shrinks too.
    return QSize(1, 1);
}

void FitTextLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FitTextLabel::fit()
{
    const QRect area = contentsRect();
    int px = int(m_maxPixelSize);
    QFont f = font();
    for (; px > 1; --px) {
        f.setPixelSize(px);
        const QFontMetricsF metrics(f);
        if (metrics.horizontalAdvance(text()) <= area.width() && metrics.height() <= area.height())
            break;
    }
    f.setPixelSize(std::max(1, px));
    setFont(f);
    m_fittedPixelSize = std::max(1, px);
}

} // namespace Widgetry
