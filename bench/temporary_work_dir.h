#pragma once
// A fresh working directory for the files a benchmark's program writes
// (logs, caches), entered for the benchmark's life and removed at the end.
#include <filesystem>
#include <random>
#include <string>

namespace tamsel::bench {

class TemporaryWorkDir {
 public:
  explicit TemporaryWorkDir(const std::string& name) : previous_(std::filesystem::current_path()) {
    path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~TemporaryWorkDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryWorkDir(const TemporaryWorkDir&) = delete;
  TemporaryWorkDir& operator=(const TemporaryWorkDir&) = delete;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace tamsel::bench
