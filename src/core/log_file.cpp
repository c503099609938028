/*
 * Formats and writes the lines both logs share: a message capped at MAX_LOGGED_MESSAGE_BYTES, a
 * sortable local timestamp, the mirror file's path when its directory exists, and an append that
 * opens, writes and closes the file for each line. Failures are reported as text, not thrown.
 */
#include "core/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/platform_encoding.h"
#include "core/platform_local_time.h"
#include "core/path_text.h"
#include "core/utf8.h"

namespace tamsel {

std::string logged_message(std::string_view message) {
  if (message.size() <= MAX_LOGGED_MESSAGE_BYTES) return std::string(message);
  std::size_t kept = MAX_LOGGED_MESSAGE_BYTES;
  // Never split a character: step back over UTF-8 continuation bytes.
  while (kept > 0 && is_utf8_continuation(message[kept])) --kept;
  // Example: a 70,000-byte message with an ASCII byte at offset 65,536 keeps 65,536 bytes and ends
  // in " ... [4464 bytes left out]".
  return std::string(message.substr(0, kept)) + " ... [" + std::to_string(message.size() - kept) + " bytes left out]";
}

std::string log_timestamp() {
  const std::tm now = local_time(std::time(nullptr));
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &now);
  return buffer;
}

std::optional<std::filesystem::path> settle_mirror_file(const std::filesystem::path& working_folder,
                                                        std::string_view file_name) {
  const std::filesystem::path directory = working_folder / std::string(MIRROR_LOG_DIRECTORY);
  std::error_code ignored;
  // An error while checking counts as no directory, so nothing throws here.
  if (!std::filesystem::is_directory(directory, ignored)) return std::nullopt;
  return directory / std::string(file_name);
}

bool append_log_line(const std::filesystem::path& path, std::string_view line, std::string& error) {
  std::string bytes;
  bytes.reserve(line.size() + 2);
  for (const char c : line) {
    if (c == '\n') {
      bytes += platform_line_end();
    } else {
      bytes += c;
    }
  }
  bytes += platform_line_end();
#ifdef _WIN32
  // _wfopen takes the path's native wide form, so any Unicode file name opens.
  std::FILE* file = _wfopen(path.c_str(), L"ab");
#else
  std::FILE* file = std::fopen(path.c_str(), "ab");
#endif
  if (file == nullptr) {
    error = "[Errno " + std::to_string(errno) + "] " + std::strerror(errno) + ": '" + path_text(path) + "'";
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // errno is saved before fclose can overwrite it. The message uses the write's code when the
  // write failed, else the close's.
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    const int code = written ? errno : write_errno;
    error = "[Errno " + std::to_string(code) + "] " + std::strerror(code) + ": '" + path_text(path) + "'";
    return false;
  }
  return true;
}

}  // namespace tamsel
