#pragma once
// Fresh temporary folders for tests, removed afterwards: one handed to the
// objects under test, or one made the working directory for the tests that
// still run the program's files there.
#include <filesystem>
#include <string>
#include <vector>

namespace tamsel::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A temporary folder that is the working directory while it lives.
class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  std::filesystem::path previous_;
  TempFolder folder_;
};

// The whole content of a file, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The lines of a text file without their line ends: LF, or CR LF as the
// program writes its files on Windows.
std::vector<std::string> read_lines(const std::filesystem::path& path);

// `text` with each LF as the program ends the lines of its JSON and log files
// on this platform: CR LF on Windows.
std::string with_platform_line_ends(const std::string& text);

// Writes `content` to `path`, replacing what was there.
void write_file(const std::filesystem::path& path, const std::string& content);

// The folder of the project's sources (tests find their fixtures there).
std::filesystem::path source_dir();

}  // namespace tamsel::testing
