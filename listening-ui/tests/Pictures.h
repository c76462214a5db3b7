#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace HearkenUITest {

// Shows the widget offscreen, lets it settle and saves what it draws under the build folder, so a
// person can look at it. Returns the grabbed image for probing.
inline QImage grabToPng(QWidget& widget, const QString& name)
{
    if (!widget.isVisible())
        widget.show();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    QDir dir(QDir::current());
    dir.mkpath(QStringLiteral("hearken-ui-pictures"));
    image.save(dir.filePath(QStringLiteral("hearken-ui-pictures/") + name + QStringLiteral(".png")));
    return image;
}

inline QString assetPath(const QString& relative)
{
    return QStringLiteral(KORV_SHARED_DATA_DIR "/../assets/") + relative;
}

inline QString fixturePath(const QString& relative)
{
    return QStringLiteral(KORV_TEST_DATA_DIR "/") + relative;
}

// Close enough in colour for antialiased edges to count.
inline bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace HearkenUITest
