#pragma once
// What the results tests share: a fresh working directory per test, and the
// console lines that an operation prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/cache_file_writer.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {

// The lines of a cache file, joined by its line end.
inline std::string cache_file_lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (const std::string_view line : lines) {
    if (!out.empty()) out += kCacheFileLineEnd;
    out += line;
  }
  return out;
}

// Everything `operation` prints on standard output.
template <typename Operation>
std::string console_of(Operation&& operation) {
  ::testing::internal::CaptureStdout();
  try {
    std::forward<Operation>(operation)();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

class ResultsTest : public ::testing::Test {
 protected:
  // The names of the files in the working directory.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace(name.begin(), name.end());
    }
    return names;
  }

  TempWorkDir dir_;
};

}  // namespace tamsel::testing
