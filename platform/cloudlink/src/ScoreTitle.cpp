/*
 * Pulls the title out of a score by streaming through its opening bytes, stopping at the first
 * work title with text, or at the part list or a part. A movement title is only remembered on the
 * way, so a later work title still wins.
 */
#include "ScoreTitle.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace Userwell {

namespace {

// The titles come before the parts; a file that has not named one by then has none.
constexpr qint64 headBytes = 256 * 1024;

} // namespace

QString scoreTitle(const QString& path)
{
    const QString fallback = QFileInfo(path).completeBaseName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    // When the cut falls inside the XML, the reader runs into an error and atEnd() ends the loop.
    QXmlStreamReader reader(file.read(headBytes));
    QString movementTitle;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = reader.name();
        if (name == QLatin1String("work-title")) {
            const QString title = reader.readElementText().simplified();
            if (!title.isEmpty())
                return title;
        } else if (name == QLatin1String("movement-title")) {
            movementTitle = reader.readElementText().simplified();
        } else if (name == QLatin1String("part-list") || name == QLatin1String("part")) {
            break;
        }
    }
    return movementTitle.isEmpty() ? fallback : movementTitle;
}

} // namespace Userwell
