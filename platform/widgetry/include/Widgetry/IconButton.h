#pragma once

#include <Widgetry/widgetry_export.h>

#include <QAbstractButton>
#include <QString>

#include <memory>

namespace Widgetry {

// A button that shows one SVG image, scaled to fit and kept in proportion, optionally on a rounded
// background. Style sheets reach it through the "cssClass" property (setCSSClass), so a choice can be
// marked "selected" from a style sheet. It can stand on its side for an upright screen (setRotation).
class WIDGETRY_EXPORT IconButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString cssClass READ cssClass WRITE setCSSClass)

public:
    // A missing or unreadable image is traced; the button then draws only its background.
    // With stretch set the image fills the whole button instead of keeping its proportions.
    IconButton(const QString& svgPath, QWidget* parent = nullptr, bool stretch = false);
    ~IconButton() override;

    bool isImageValid() const;
    QString imagePath() const;
    void setImage(const QString& svgPath);

    // The width the image takes at the given height, keeping its proportions (square when unknown).
    float widthForHeight(float height) const;

    // Quarter turns only (0, 90, 180, 270); other values are traced and ignored.
    void setRotation(int degrees);
    int rotation() const;

    void setDrawDefaultBackground(bool draw);
    bool drawsDefaultBackground() const;

    // A null or empty class clears it.
    void setCSSClass(const char* cssClass);
    void setCSSClass(const QString& cssClass);
    QString cssClass() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class D;
    std::unique_ptr<D> d;
};

} // namespace Widgetry
