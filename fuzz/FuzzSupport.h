#pragma once

// What every fuzz target shares: quiet traces that still catch a fatal line, and a check that
// stops the run with the promise it broke, so libFuzzer keeps the input.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace KorvFuzz {

// Installs, once, a trace stage that drops every line and aborts on a fatal one: a state that must
// never occur is a finding too.
void quietTraces();

[[noreturn]] void fail(const char* promise, const char* file, int line);

// The input as bytes, without a copy; valid while libFuzzer's buffer is.
inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
}

} // namespace KorvFuzz

#define KORV_FUZZ_CHECK(condition)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::KorvFuzz::fail(#condition, __FILE__, __LINE__);                                                          \
    } while (false)
