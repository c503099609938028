#pragma once
// Swallows standard output while a benchmark measures: the console copies of
// its lines are not what is measured.
#include <iostream>
#include <streambuf>

namespace tamsel::bench {

class QuietConsole {
 public:
  QuietConsole() : previous_(std::cout.rdbuf(&discard_)) {}
  ~QuietConsole() { std::cout.rdbuf(previous_); }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

 private:
  class Discard : public std::streambuf {
   protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  Discard discard_;
  std::streambuf* previous_;
};

}  // namespace tamsel::bench
