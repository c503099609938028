// StartList::load_start_lists: the "start_list" lines of a test file.
#include <stdexcept>

#include "core/console.h"
#include "core/literal_reader.h"
#include "core/render.h"
#include "results/start_list.h"
#include "results/test_file_lines.h"

namespace tamsel {

namespace {

// The payload of a "start_list" line, or none for a line of another kind.
std::optional<Json> start_list_payload(const Json& message) {
  // Non-mapping lines throw so that the loop below prints them as errors. Mappings of another
  // zel_message kind are skipped without a line.
  if (!message.is_object()) throw std::runtime_error("the line does not hold a mapping");
  const auto kind = message.find("zel_message");
  if (kind == message.end() || *kind != "start_list") return std::nullopt;
  // A missing zel_payload becomes an empty mapping, which applies nothing because it has no
  // division.
  Json payload = message.value("zel_payload", Json::object());
  if (!payload.is_object()) throw std::runtime_error("the line's zel_payload is not a mapping");
  return payload;
}

}  // namespace

void StartList::load_start_lists(const std::filesystem::path& filename) {
  std::size_t count = 0;
  // Per-line failures are caught inside the callback so later lines still apply. File-level
  // failures escape before the closing count line is printed.
  for_each_test_file_line(filename, [this, &count](std::size_t, const std::string& line) {
    try {
      const std::optional<Json> payload = start_list_payload(read_literal(line));
      if (!payload) return;
      load_start_list(*payload);
      console_line("START LIST " + std::to_string(++count) + ": " + text_form(payload->value("division", Json(""))));
    } catch (const std::exception& failure) {
      console_line("START LIST ERROR: " + text_form(failure));
    }
  });
  console_line("Loaded " + std::to_string(count) + " start lists");
}

}  // namespace tamsel
