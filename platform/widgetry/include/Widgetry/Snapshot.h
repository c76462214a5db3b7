#pragma once

#include <Widgetry/widgetry_export.h>

#include <QObject>
#include <QString>

class QWidget;

namespace Widgetry {

// A picture of a widget saved as PNG into the desktop folder (the home folder when there is none).
// The widget is grabbed at once, with its children or alone; ':' in the file name becomes '-', as
// some file systems refuse it. saved(bool) is emitted once, on a later turn of the event loop, after
// which the object deletes itself: make it with new and let it go.
class WIDGETRY_EXPORT Snapshot : public QObject
{
    Q_OBJECT

public:
    Snapshot(QWidget* widget, const QString& fileName, bool withChildren);
    ~Snapshot() override;

    // Where the pictures go instead of the desktop (tests); an empty folder restores the desktop.
    static void setFolder(const QString& folder);
    static QString folder();
    // The full path a file name is saved under.
    static QString pathFor(const QString& fileName);

signals:
    void saved(bool ok);

private:
    bool m_ok = false;
};

} // namespace Widgetry
