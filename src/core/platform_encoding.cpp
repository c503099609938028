#include "core/platform_encoding.h"

#include "core/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tamsel {

std::string_view platform_line_end() {
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

bool to_default_encoding(std::string_view utf8, std::string& out, std::string& error) {
  const std::size_t bad = find_invalid_utf8(utf8);
  if (bad != std::string_view::npos) {
    error = "'utf-8' codec can't decode byte at position " + std::to_string(bad);
    return false;
  }
#ifdef _WIN32
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wide_size);
  BOOL used_default = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, nullptr, 0, nullptr, &used_default);
  if (used_default) {
    error = "the text holds a character that the ANSI code page cannot encode";
    return false;
  }
  out.assign(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, out.data(), size, nullptr, nullptr);
#else
  out.assign(utf8);
#endif
  return true;
}

}  // namespace tamsel
