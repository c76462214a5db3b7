#pragma once

#include <QByteArray>

namespace Scorebase {

// Whether no element of the text is nested deeper than the limit, found by a look at the tags
// alone. The document parser takes time that grows with the square of the nesting depth, so a
// score nested a million levels deep would hang it; no score is nested more than a few levels.
// Text that is no well-formed XML may pass: the parser then refuses it.
bool xmlNestingWithin(const QByteArray& data, int limit);

} // namespace Scorebase
