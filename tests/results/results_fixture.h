#pragma once
// What the results tests share: a context of its own per test (a fresh
// folder and a console), and the console lines that an operation prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/cache_file_writer.h"
#include "support/test_context.h"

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

class ResultsTest : public ::testing::Test {
 protected:
  // The file `name` of the test's folder.
  std::filesystem::path in_folder(std::string_view name) const { return context_.file(name); }

  // Everything `operation` prints on the test's console.
  template <typename Operation>
  std::string console_of(Operation&& operation) {
    return context_.console_of(std::forward<Operation>(operation));
  }

  // The names of the files in the test's folder.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(context_.folder())) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace(name.begin(), name.end());
    }
    return names;
  }

  TestContext context_;
};

}  // namespace tamsel::testing
