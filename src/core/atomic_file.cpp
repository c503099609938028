#include "core/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tamsel {

namespace {

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  const auto pid = static_cast<unsigned long>(GetCurrentProcessId());
#else
  const auto pid = static_cast<unsigned long>(getpid());
#endif
  std::filesystem::path temporary = target;
  temporary += ".tmp-" + std::to_string(pid) + "-" + std::to_string(counter++);
  return temporary;
}

bool flush_to_disk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

bool replace_file_atomically(const std::filesystem::path& target, std::string_view content, std::string& error) {
  const std::filesystem::path temporary = temporary_sibling(target);
#ifdef _WIN32
  std::FILE* file = _wfopen(temporary.c_str(), L"wb");
#else
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
#endif
  if (file == nullptr) {
    error = "cannot create " + temporary.string() + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  const bool flushed = written && flush_to_disk(file);
  const int saved_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed) {
    error = "cannot write " + temporary.string() + ": " + std::strerror(saved_errno != 0 ? saved_errno : errno);
    std::remove(temporary.string().c_str());
    return false;
  }
  if (!rename_over(temporary, target)) {
    error = "cannot replace " + target.string() + ": " + std::strerror(errno);
    std::remove(temporary.string().c_str());
    return false;
  }
  return true;
}

}  // namespace tamsel
