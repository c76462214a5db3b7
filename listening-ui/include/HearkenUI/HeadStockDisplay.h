#pragma once

#include <HearkenUI/hearkenui_export.h>

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>

#include <memory>
#include <vector>

namespace Hearken {
class PitchHistoryMonophonic;
}

namespace HearkenUI {

class TuningAccuracyFixedNotes;

// A picture of an instrument's head stock whose pegs light up as their strings are tuned: the peg of
// the string being played in the try colour with a ring, a peg last heard within 0.2 semitone in the
// approve colour until the next resize. The pictures are "<name>-core.svg" and "<name>-peg-<i>.svg"
// for i from 1, all of one size so that they lie on each other. Without a model it shows the
// pictures only.
class HEARKENUI_EXPORT HeadStockDisplay : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor approveColor MEMBER m_approveColor)
    Q_PROPERTY(QColor tryColor MEMBER m_tryColor)
    Q_PROPERTY(QColor bgColor MEMBER m_bgColor)

public:
    HeadStockDisplay(std::shared_ptr<Hearken::PitchHistoryMonophonic> history,
                     std::shared_ptr<TuningAccuracyFixedNotes> accuracy, const QString& name, int pegCount,
                     QWidget* parent = nullptr);
    ~HeadStockDisplay() override;

    // Repaints.
    void setA4RefHz(float hz);
    float a4RefHz() const { return m_a4RefHz; }
    // Stored for the host; painting does not use it.
    void setHighlightPeg(int peg);
    int highlightPeg() const { return m_highlightPeg; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Peg
    {
        QPixmap normal;
        QPixmap tryPixmap;
        QPixmap approve;
        float offset = -1000.0f;
        QRect opaqueRect;
    };

    int margin() const;
    QRectF pictureRect() const;
    void drawRing(QPainter& painter, const QRectF& picture, const Peg& peg);

    std::shared_ptr<Hearken::PitchHistoryMonophonic> m_history;
    std::shared_ptr<TuningAccuracyFixedNotes> m_accuracy;
    float m_a4RefHz = 440.0f;
    QString m_name;
    int m_pegCount;
    QPixmap m_headStock;
    std::vector<Peg> m_pegs;
    int m_highlightPeg = -1;
    float m_marginFactor = 0.05f;
    QColor m_approveColor{0, 255, 0};
    QColor m_tryColor{0, 128, 255};
    QColor m_bgColor{0, 0, 0};
};

} // namespace HearkenUI
