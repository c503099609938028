#include "core/platform_program_file.h"

#include <system_error>

#ifdef _WIN32
#include <string>

#include <windows.h>
#endif

#include "core/path_text.h"

namespace tamsel {

std::filesystem::path program_folder() {
#ifdef _WIN32
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
    if (size == 0) return {};
    if (size < file.size()) {
      file.resize(size);
      return std::filesystem::path(file).parent_path();
    }
    // Cut short: a longer buffer (long path names reach 32767 characters).
    if (file.size() >= 32768) return {};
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

}  // namespace tamsel
