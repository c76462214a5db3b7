/*
 * Saves a picture of a widget as a PNG and reports the result by signal. The grab and the save run
 * inside the constructor, while the signal waits for the event loop, so a caller can still connect
 * after construction. The object then deletes itself, so it has to be created with new.
 */
#include <Widgetry/Snapshot.h>

#include <Basalt/Trace.h>

#include <QDir>
#include <QPixmap>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace Widgetry {

namespace {

QString& folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

Snapshot::Snapshot(QWidget* widget, const QString& fileName, bool withChildren)
{
    const QString path = pathFor(fileName);
    if (widget != nullptr) {
        QPixmap pixmap;
        if (withChildren) {
            pixmap = widget->grab();
        } else {
            pixmap = QPixmap(widget->size() * widget->devicePixelRatioF());
            pixmap.setDevicePixelRatio(widget->devicePixelRatioF());
            pixmap.fill(Qt::transparent);
            // DrawChildren is not among the flags, which keeps child widgets out of the picture.
            widget->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
        m_ok = !pixmap.isNull() && pixmap.save(path, "PNG");
    }
    if (!m_ok)
        Basalt::Trace::warning("Snapshot::Snapshot # could not save %s", qPrintable(path));
    QTimer::singleShot(0, this, [this]() {
        emit saved(m_ok);
        deleteLater();
    });
}

Snapshot::~Snapshot() = default;

void Snapshot::setFolder(const QString& folder)
{
    folderOverride() = folder;
}

QString Snapshot::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QDir(desktop).exists())
        return desktop;
    return QDir::homePath();
}

QString Snapshot::pathFor(const QString& fileName)
{
    QString name = fileName;
    // Windows does not allow a colon in a file name: "with:children.png" becomes
    // "with-children.png".
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QDir(folder()).filePath(name);
}

} // namespace Widgetry
