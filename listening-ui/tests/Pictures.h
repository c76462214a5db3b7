#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTest>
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

// Runs the event loop until the condition holds or the time is up; whether it holds.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 3000)
{
    for (int waited = 0; !condition() && waited < milliseconds; waited += 10)
        QTest::qWait(10);
    return condition();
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
