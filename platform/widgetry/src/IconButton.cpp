/*
 * A button that draws an SVG picture over an optional rounded plate. The setters store their
 * values in D and ask for a repaint, and paintEvent() combines them from back to front: style
 * sheet background, plate, then the picture, turned and scaled. The proportions for
 * widthForHeight() and sizeHint() come from the loaded picture, so setImage() also tells the
 * layout that the size may have changed.
 */
#include <Widgetry/IconButton.h>

#include <Basalt/Trace.h>

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace Widgetry {

class IconButton::D
{
public:
    QString path;
    QSvgRenderer renderer;
    bool stretch = false;
    bool defaultBackground = false;
    // Clockwise degrees, kept to 0, 90, 180 or 270 by setRotation().
    int rotation = 0;
    QString cssClass;
};

IconButton::IconButton(const QString& svgPath, QWidget* parent, bool stretch)
    : QAbstractButton(parent)
    , d(std::make_unique<D>())
{
    d->stretch = stretch;
    setImage(svgPath);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

IconButton::~IconButton() = default;

bool IconButton::isImageValid() const
{
    return d->renderer.isValid();
}

QString IconButton::imagePath() const
{
    return d->path;
}

void IconButton::setImage(const QString& svgPath)
{
    d->path = svgPath;
    // The path is kept even when loading fails; isImageValid() tells the difference, and
    // paintEvent() then stops after the background.
    if (!d->renderer.load(svgPath))
        Basalt::Trace::error("IconButton::setImage # Could not load \"%s\"", svgPath.toUtf8().constData());
    updateGeometry();
    update();
}

float IconButton::widthForHeight(float height) const
{
    const QSizeF size = d->renderer.isValid() ? d->renderer.viewBoxF().size() : QSizeF();
    // Without a usable view box the button counts as square. Otherwise a view box of 200 by 100
    // gives a width of 96 for a height of 48.
    if (size.height() <= 0.0 || size.width() <= 0.0)
        return height;
    return height * static_cast<float>(size.width() / size.height());
}

void IconButton::setRotation(int degrees)
{
    if (degrees % 90 != 0) {
        Basalt::Trace::warning("IconButton::setRotation # Only quarter turns, not %d", degrees);
        return;
    }
    // The remainder of a negative angle is negative, hence the added turn: -90 becomes 270, and
    // 450 becomes 90.
    d->rotation = ((degrees % 360) + 360) % 360;
    update();
}

int IconButton::rotation() const
{
    return d->rotation;
}

void IconButton::setDrawDefaultBackground(bool draw)
{
    d->defaultBackground = draw;
    update();
}

bool IconButton::drawsDefaultBackground() const
{
    return d->defaultBackground;
}

void IconButton::setCSSClass(const char* cssClass)
{
    setCSSClass(cssClass ? QString::fromUtf8(cssClass) : QString());
}

void IconButton::setCSSClass(const QString& cssClass)
{
    d->cssClass = cssClass;
    update();
}

QString IconButton::cssClass() const
{
    return d->cssClass;
}

QSize IconButton::sizeHint() const
{
    const int height = 48;
    return QSize(static_cast<int>(widthForHeight(height) + 0.5f), height);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Style sheets draw the background when they give one; otherwise our own rounded plate.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    QRectF area = rect();
    // A style sheet that reaches the button marks the choice itself.
    const bool styled = testAttribute(Qt::WA_StyleSheetTarget);
    const bool selected = !styled && d->cssClass == QLatin1String("selected");
    // A selected or pressed button gets a plate even with the default background off. A style
    // sheet suppresses the default and the selected plate, but not the pressed one.
    if ((d->defaultBackground && !styled) || selected || isDown()) {
        QColor plate = selected ? QColor(0, 129, 220, 60) : QColor(255, 255, 255, 200);
        if (isDown())
            plate = plate.darker(115);
        painter.setPen(selected ? QPen(QColor(0, 129, 220), 2.0) : QPen(QColor(0, 0, 0, 40), 1.0));
        painter.setBrush(plate);
        const qreal radius = std::min(area.width(), area.height()) * 0.15;
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius, radius);
    }
    if (!d->renderer.isValid())
        return;

    // Draw in the button's own frame of reference, turned for an upright screen.
    painter.translate(area.center());
    painter.rotate(d->rotation);
    QSizeF box = area.size();
    // After a quarter turn the painter's x axis runs along the button's height, so the sides swap:
    // a button of 100 by 40 offers the picture 40 by 100.
    if (d->rotation == 90 || d->rotation == 270)
        box.transpose();
    const qreal margin = d->defaultBackground ? 0.12 : 0.0;
    // With the default background on, 12 percent stay free at each side, which leaves 0.76 of the
    // box.
    box *= (1.0 - 2.0 * margin);
    QSizeF image = box;
    if (!d->stretch) {
        const QSizeF natural = d->renderer.viewBoxF().size();
        if (natural.width() > 0 && natural.height() > 0)
            image = natural.scaled(box, Qt::KeepAspectRatio);
    }
    if (!isEnabled())
        painter.setOpacity(0.4);
    // The origin now lies in the button's centre, so the picture starts half its size to the left
    // and above.
    d->renderer.render(&painter, QRectF(QPointF(-image.width() / 2, -image.height() / 2), image));
}

} // namespace Widgetry
