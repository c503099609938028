/*
 * Finds the folder of the running executable, a named folder beside it, and a narrow path string
 * that a C library can open. On Windows the executable's name comes from GetModuleFileNameW with a
 * growing buffer; elsewhere it comes from the /proc/self/exe link. bundled_folder builds on
 * program_folder. narrow_path_for_c_library converts through the ANSI code page and falls back to
 * the short 8.3 name.
 */
#include "core/platform_program_file.h"

#include <system_error>

#ifdef _WIN32
#include <string>

#include <windows.h>
#endif

#include "core/path_text.h"
#ifdef _WIN32
#include "core/platform_encoding.h"
#endif

namespace tamsel {

std::filesystem::path program_folder() {
#ifdef _WIN32
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
    if (size == 0) return {};
    // A result equal to the buffer size means the name was truncated; only a smaller result holds
    // the whole name.
    if (size < file.size()) {
      file.resize(size);
      return std::filesystem::path(file).parent_path();
    }
    // Cut short: a longer buffer (long path names reach 32767 characters).
    if (file.size() >= 32768) return {};
    // Doubling from MAX_PATH (260) runs 520, 1040, … up to 33280, after which the size check above
    // ends the loop.
    file.resize(file.size() * 2);
  }
#else
  std::error_code error;
  const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : file.parent_path();
#endif
}

std::optional<std::filesystem::path> bundled_folder(std::string_view name) {
  const std::filesystem::path folder = program_folder();
  if (folder.empty()) return std::nullopt;
  const std::filesystem::path bundled = folder / path_from_text(name);
  std::error_code error;
  if (!std::filesystem::is_directory(bundled, error)) return std::nullopt;
  return bundled;
}

#ifdef _WIN32
std::string narrow_path_for_c_library(const std::filesystem::path& path, unsigned code_page) {
  std::string narrow;
  std::string why;
  if (to_windows_code_page(path_text(path), code_page, narrow, why)) return narrow;
  const std::wstring& wide = path.native();
  // Called with no buffer, the function returns the size needed, including the terminating zero.
  const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring short_form(size, L'\0');
  const DWORD written = GetShortPathNameW(wide.c_str(), short_form.data(), size);
  // On success the function returns the length without the zero, so a result at or above the
  // buffer size is treated as failure.
  if (written == 0 || written >= size) return {};
  short_form.resize(written);
  if (to_windows_code_page(utf8_from_wide(short_form), code_page, narrow, why)) return narrow;
  return {};
}

std::string narrow_path_for_c_library(const std::filesystem::path& path) {
  return narrow_path_for_c_library(path, GetACP());
}
#else
std::string narrow_path_for_c_library(const std::filesystem::path& path) { return path_text(path); }
#endif

}  // namespace tamsel
