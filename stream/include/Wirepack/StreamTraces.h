#pragma once

#include <Wirepack/wirepack_export.h>

namespace Wirepack {

// Traces shared by the stream templates and by format readers that check counts of their own.

// "<context> # <items> items, and there is room for <room>" at the error level.
WIREPACK_EXPORT void tooManyItems(const char* context, unsigned long long items, unsigned long long room);
// "<context> # <bytes> bytes is more than can be read" at the error level.
WIREPACK_EXPORT void tooManyBytes(const char* context, unsigned long long bytes);
// A fatal trace for functions that must never be called.
WIREPACK_EXPORT void forbiddenFunctionCalled(const char* name);

} // namespace Wirepack
