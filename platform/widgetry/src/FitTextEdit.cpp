/*
 * Shows read-only rich text in the largest default font size, up to a maximum, at which it fits
 * the viewport without scroll bars. New text and each resize lead to fit(), which tries sizes on
 * the document itself.
 */
#include <Widgetry/FitTextEdit.h>

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>

namespace Widgetry {

FitTextEdit::FitTextEdit(const QString& richText, QWidget* parent, float maxPixelSize, bool transparentBackground)
    : QTextEdit(parent)
    , m_maxPixelSize(std::max(1.0f, maxPixelSize))
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumSize(1, 1);
    if (transparentBackground) {
        setFrameStyle(QFrame::NoFrame);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        QPalette colours = palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        setPalette(colours);
    }
    setRichText(richText);
}

void FitTextEdit::setRichText(const QString& richText)
{
    setHtml(richText);
    fit();
}

void FitTextEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fit();
}

void FitTextEdit::fit()
{
    QTextDocument* doc = document();
    const QSize area = viewport()->size();
    doc->setTextWidth(area.width());
    // Halving the range of sizes finds the largest that fits in a few layouts.
    int low = 1;
    int high = int(m_maxPixelSize);
    auto fits = [&](int px) {
        QFont f = font();
        f.setPixelSize(px);
        doc->setDefaultFont(f);
        const QSizeF used = doc->documentLayout()->documentSize();
        // The ideal width exposes a word too long to wrap, which the height alone would not show.
        return used.height() <= area.height() && doc->idealWidth() <= area.width() + 0.5;
    };
    while (low < high) {
        // Rounding up keeps the search moving: with low 4 and high 5 it tries 5, and either bound
        // then closes the gap, while rounding down would try 4 for ever. Size 1 is never tested
        // and stands even if the text is too big for it.
        const int mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    // The last size tried may be one that failed, so the result is set again.
    QFont f = font();
    f.setPixelSize(low);
    doc->setDefaultFont(f);
    m_fittedPixelSize = low;
}

} // namespace Widgetry
