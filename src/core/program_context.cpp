/*
 * Implements the context's helpers by joining names onto the working folder and passing log and
 * console lines on.
 */
#include "core/program_context.h"

#include "core/console.h"
#include "core/path_text.h"

namespace tamsel {

std::filesystem::path ProgramContext::file(std::string_view name) const { return folder / path_from_text(name); }

void ProgramContext::log(const std::string& message) const { logger.log_message(message); }

std::function<void(const std::string&)> ProgramContext::log_line() const {
  // The lambda holds a reference to the logger, so the logger must outlive the returned function.
  return [&logger = logger](const std::string& message) { logger.log_message(message); };
}

void ProgramContext::print(std::string_view text) const { console_line(text, console); }

}  // namespace tamsel
