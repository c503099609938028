#pragma once
// A program context of a test's own: a fresh temporary folder (removed
// afterwards), a console that keeps what is printed on it, from any thread,
// and an application logger writing into that folder. Nothing process-wide
// changes, so each object under test can have a context of its own.
#include <filesystem>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "core/application_logger.h"
#include "core/program_context.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {

// A console stream that keeps every character written to it; written and
// read from any thread.
class RecordedConsole : public std::ostream {
 public:
  RecordedConsole();

  // Everything written so far.
  std::string text() const;
  // Everything written since the last take, forgotten then.
  std::string take();

 private:
  class Buffer : public std::streambuf {
   public:
    std::string text() const;
    std::string take();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    mutable std::mutex mutex_;
    std::string text_;
  };
  Buffer buffer_;
};

class TestContext {
 public:
  TestContext();
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  const ProgramContext& context() const { return context_; }
  // Where a context is asked for, a test hands its own.
  operator const ProgramContext&() const { return context_; }  // NOLINT(google-explicit-constructor)

  const std::filesystem::path& folder() const { return folder_.path(); }
  // The file `name` of the test's folder.
  std::filesystem::path file(std::string_view name) const { return context_.file(name); }

  // Everything printed on the test's console so far.
  std::string console() const { return console_.text(); }
  // Everything printed since the last take, forgotten then.
  std::string take_console() { return console_.take(); }

  // What `operation` prints on the test's console.
  template <typename Operation>
  std::string console_of(Operation&& operation) {
    console_.take();
    std::forward<Operation>(operation)();
    return console_.take();
  }

 private:
  TempFolder folder_;
  RecordedConsole console_;
  ApplicationLogger logger_;
  ProgramContext context_;
};

}  // namespace tamsel::testing
