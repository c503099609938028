/*
 * Sets up console output at start-up; only Windows does anything.
 */
#include "core/platform_console.h"

#ifdef _WIN32
#include <cstdio>

#include <windows.h>
#endif

namespace tamsel {

void prepare_console_output() {
#ifdef _WIN32
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const bool has_output = output != nullptr && output != INVALID_HANDLE_VALUE;
  // The parent console is attached only when there is no standard output handle, and stdout and
  // stderr are then reopened onto it.
  if (!has_output && AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
    std::FILE* ignored = nullptr;
    _wfreopen_s(&ignored, L"CONOUT$", L"w", stdout);
    _wfreopen_s(&ignored, L"CONOUT$", L"w", stderr);
  }
  SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace tamsel
