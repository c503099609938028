#pragma once
// The program writes its files into the working directory, so each test runs
// in a fresh temporary one, removed afterwards.
#include <filesystem>
#include <string>

namespace tamsel::testing {

class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The whole content of a file, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Writes `content` to `path`, replacing what was there.
void write_file(const std::filesystem::path& path, const std::string& content);

// The folder of the project's sources (tests find their fixtures there).
std::filesystem::path source_dir();

}  // namespace tamsel::testing
