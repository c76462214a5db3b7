#pragma once

#include <Basalt/basalt_export.h>

#include <QByteArray>

#include <typeinfo>

namespace Basalt {

// Readable form of a typeid() name, for trace lines ("Scorebase::NoteSequenceEvent"); the mangled
// name itself when it cannot be demangled.
BASALT_EXPORT QByteArray demangle(const char* mangledName);

template <typename T>
QByteArray typeName(const T& object)
{
    return demangle(typeid(object).name());
}

} // namespace Basalt
