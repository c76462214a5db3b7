/*
 * Turns a mangled C++ type name into readable text; a name that does not decode comes back
 * unchanged, and null gives an empty array.
 */
#include <Basalt/Demangle.h>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace Basalt {

QByteArray demangle(const char* mangledName)
{
    if (!mangledName)
        return QByteArray();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free releases it.
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), &std::free);
    if (status != 0 || !readable)
        return QByteArray(mangledName);
    return QByteArray(readable.get());
}

} // namespace Basalt
