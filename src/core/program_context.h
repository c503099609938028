#pragma once
// What start-up settles once and hands down to every owner that reads or
// writes a file of its own, logs or prints: the working folder, the
// application log and the console. None of it is process-wide, so each test
// can give each object a folder and a console of its own.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "core/application_logger.h"

namespace tamsel {

struct ProgramContext {
  // The folder the program reads its settings and writes its files in.
  std::filesystem::path folder;
  // The application log; it writes into `folder`.
  ApplicationLogger& logger;
  // Where console lines go.
  std::ostream& console;

  // The file `name` of the working folder.
  std::filesystem::path file(std::string_view name) const;
  // One line of the application log; never throws.
  void log(const std::string& message) const;
  // The same as a function, for the owners that take their log line that way.
  std::function<void(const std::string&)> log_line() const;
  // One console line.
  void print(std::string_view text) const;
};

}  // namespace tamsel
