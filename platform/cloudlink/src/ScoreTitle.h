#pragma once

#include <QString>

namespace Userwell {

// The title a MusicXML file gives itself (its work title, else its movement title), read from the head
// of the file only; the file's base name when it gives none or is not XML.
QString scoreTitle(const QString& path);

} // namespace Userwell
