/*
 * Makes uniquely named temporary folders and removes them, optionally making one the working
 * directory while it lives, and gives tests helpers to read and write whole files. A folder is
 * removed in the destructor even after a test took its rights away. TempWorkDir saves the old
 * working directory before its folder exists and restores it on destruction.
 */
#include "support/temp_work_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "core/platform_encoding.h"

namespace tamsel::testing {

TempFolder::TempFolder() {
  std::random_device seed;
  // Two random numbers keep folders of tests running at the same time apart.
  const auto name = "tamsel-test-" + std::to_string(seed()) + "-" + std::to_string(seed());
  path_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Gives the owner full rights on the folder first, in case a test removed them; errors are
  // ignored so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// previous_ is declared before folder_, so the old directory is read before the folder is made.
TempWorkDir::TempWorkDir() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder_.path());
}

TempWorkDir::~TempWorkDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened leaves the stream empty, so "" comes back.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream content(read_file(path));
  for (std::string line; std::getline(content, line);) {
    // Strips a CR left by a CR LF line end; a final line without any end is still returned.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string with_platform_line_ends(const std::string& text) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') {
      converted += platform_line_end();
    } else {
      converted += c;
    }
  }
  return converted;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  // Binary mode writes the bytes unchanged, so line ends are whatever `content` holds.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::filesystem::path source_dir() {
  const char* dir = std::getenv("TAMSEL_SOURCE_DIR");
  // Without TAMSEL_SOURCE_DIR the working directory stands in for the source folder.
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

}  // namespace tamsel::testing
