#pragma once

#include <KorvaleLauncher/korvalelauncher_export.h>

namespace KorvaleLauncher {

// The whole start of the program, its event loop and its end; the result is the exit code. With
// skipLogInDevelopment a run from a developer's build folder writes no log file.
KORVALELAUNCHER_EXPORT int launch(int argc, char** argv, bool skipLogInDevelopment);

// The server address used when none is given: KORVALE_SERVER_URL, else the built-in one.
KORVALELAUNCHER_EXPORT const char* builtInServerUrl();

} // namespace KorvaleLauncher
