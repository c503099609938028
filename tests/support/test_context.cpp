/*
 * RecordedConsole collects every character written to it in a string guarded by a mutex, so tests
 * can read or take that text while other threads write. TestContext builds its members in
 * declaration order: the folder and the console first, then the logger on both, then the program
 * context on all three.
 */
#include "support/test_context.h"

namespace tamsel::testing {

std::string RecordedConsole::Buffer::text() const {
  const std::lock_guard lock(mutex_);
  return text_;
}

std::string RecordedConsole::Buffer::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(text_, std::string());
}

RecordedConsole::Buffer::int_type RecordedConsole::Buffer::overflow(int_type c) {
  // EOF is passed through and reported as success, never stored as a character.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const std::lock_guard lock(mutex_);
  text_ += traits_type::to_char_type(c);
  return c;
}

// Appends a whole block under a single lock.
std::streamsize RecordedConsole::Buffer::xsputn(const char* s, std::streamsize n) {
  const std::lock_guard lock(mutex_);
  text_.append(s, static_cast<std::size_t>(n));
  return n;
}

RecordedConsole::RecordedConsole() : std::ostream(&buffer_) {}

std::string RecordedConsole::text() const { return buffer_.text(); }

std::string RecordedConsole::take() { return buffer_.take(); }

// logger_ and context_ are declared after folder_ and console_, so the folder and console they
// take already exist.
TestContext::TestContext() : logger_(folder_.path(), console_), context_{folder_.path(), logger_, console_} {}

}  // namespace tamsel::testing
