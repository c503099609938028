/*
 * Writes whole files through a temporary sibling, which is renamed over the target once it has
 * been flushed to disk, and cleans up temporaries left by writers that died. The sibling's name
 * carries the target name, the process ID and a counter. temporary_sibling builds that name and
 * temporary_writer parses it back, so remove_stale_temporaries can tell which process owns a file.
 */
#include "core/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <optional>
#include <system_error>

#include "core/console.h"
#include "core/path_text.h"
#include "core/platform_encoding.h"
#include "core/platform_process.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tamsel {

namespace {

const std::string TEMPORARY_MARK = ".tmp-";

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  // The counter is atomic so that two threads writing the same target at once get different names,
  // such as scores.json.tmp-4242-0 and scores.json.tmp-4242-1.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = target;
  temporary += TEMPORARY_MARK + std::to_string(current_process_id()) + "-" + std::to_string(counter++);
  return temporary;
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process ID when `name` is "<target name>.tmp-<pid>-<n>".
std::optional<unsigned long> temporary_writer(std::string_view name, std::string_view target_name) {
  const std::string prefix = std::string(target_name) + TEMPORARY_MARK;
  // The name must be longer than the prefix, so a bare "<target>.tmp-" is never taken for a
  // temporary.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view numbers = name.substr(prefix.size());
  // Example: for target "a.json", "a.json.tmp-77-3" gives 77, while "a.json.tmp-77" (no dash) and
  // "a.json.tmp-x-3" (not digits) both give none.
  const std::size_t dash = numbers.find('-');
  // A process ID has at most ten digits.
  if (dash == std::string_view::npos || dash > 10 || !all_digits(numbers.substr(0, dash)) ||
      !all_digits(numbers.substr(dash + 1))) {
    return std::nullopt;
  }
  return std::stoul(std::string(numbers.substr(0, dash)));
}

// fflush only hands the bytes to the system; _commit or fsync then waits for them to reach the
// disk, so the rename never exposes a file whose content is still only in memory.
bool flush_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

#ifdef _WIN32
// Virus scanners and search indexers open a new file for a moment; a
// replacement that meets one of them is tried again for about a second.
constexpr int REPLACE_ATTEMPTS = 20;
constexpr DWORD REPLACE_RETRY_PAUSE_MS = 50;

bool held_by_another_handle(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}
#endif

// Renames `from` over `to`; false, with `why` set, when it cannot.
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& why) {
#ifdef _WIN32
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return true;
    const DWORD code = GetLastError();
    // Any other error fails at once; a file held by another handle is retried up to
    // REPLACE_ATTEMPTS times, 50 ms apart, and the last code is then reported.
    if (!held_by_another_handle(code) || attempt == REPLACE_ATTEMPTS) {
      why = windows_error_text(code);
      return false;
    }
    Sleep(REPLACE_RETRY_PAUSE_MS);
  }
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
#endif
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& target, std::ostream& console) {
  const std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string target_name = path_text(target.filename());
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    const std::string name = path_text(path.filename());
    const std::optional<unsigned long> writer = temporary_writer(name, target_name);
    // A file whose writer still runs, this process included, may still be in use and is left
    // alone; the regular-file check then keeps folders that happen to match the pattern.
    if (!writer || *writer == current_process_id() || process_is_running(*writer)) continue;
    std::error_code ignored;
    if (!entries->is_regular_file(ignored)) continue;
    if (std::filesystem::remove(path, ignored)) {
      console_line("Removed " + name + ", left unfinished by process " + std::to_string(*writer) +
                   " that no longer runs",
                   console);
    }
  }
}

bool replace_file_atomically(const std::filesystem::path& target, std::string_view content, std::string& error) {
  const std::filesystem::path temporary = temporary_sibling(target);
#ifdef _WIN32
  std::FILE* file = _wfopen(temporary.c_str(), L"wb");
#else
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
#endif
  if (file == nullptr) {
    error = "cannot create " + path_text(temporary) + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  const bool flushed = written && flush_to_disk(file);
  // errno is saved before fclose can change it, so the message names the write or flush failure
  // rather than the close's.
  const int saved_errno = errno;
  const bool closed = std::fclose(file) == 0;
  std::error_code ignored;
  if (!written || !flushed || !closed) {
    error = "cannot write " + path_text(temporary) + ": " + std::strerror(saved_errno != 0 ? saved_errno : errno);
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  std::string why;
  if (!rename_over(temporary, target, why)) {
    error = "cannot replace " + path_text(target) + ": " + why;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace tamsel
