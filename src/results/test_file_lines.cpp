/*
 * Splits a test file, read whole, into lines and hands each trimmed, non-blank line to a callback.
 * Each line is checked for length and UTF-8 first. The lines are string_views into the content, so
 * they are only valid while that content lives inside for_each_test_file_line.
 */
#include "results/test_file_lines.h"

#include <stdexcept>

#include "core/file_content.h"
#include "core/text.h"
#include "core/utf8.h"
#include "results/cache_file.h"

namespace tamsel {

std::vector<std::string_view> split_test_file_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  for (std::size_t pos = 0; pos < content.size(); ++pos) {
    if (content[pos] != '\n' && content[pos] != '\r') continue;
    lines.push_back(content.substr(begin, pos - begin));
    // A CR LF counts as one break: skipping the LF stops it from adding an empty line. So "a\r\nb"
    // gives "a", "b", while "a\n\rb" gives "a", "", "b".
    if (content[pos] == '\r' && pos + 1 < content.size() && content[pos + 1] == '\n') ++pos;
    begin = pos + 1;
  }
  // A last line without a line end is kept; a trailing line end adds no empty last line.
  if (begin < content.size()) lines.push_back(content.substr(begin));
  return lines;
}

void for_each_test_file_line(const std::filesystem::path& folder, const std::filesystem::path& name,
                             const std::function<void(std::size_t line_number, const std::string& line)>& each) {
  const std::optional<std::string> content = read_file_content(folder / name);
  if (!content) throw std::runtime_error("cannot open " + path_text(name));

  std::size_t line_number = 0;
  for (const std::string_view line : split_test_file_lines(*content)) {
    ++line_number;
    // Checks run on the untrimmed line, so white space counts toward the limit. Blank lines are
    // checked and numbered too.
    if (line.size() > MAX_FEED_LINE_BYTES) {
      throw std::runtime_error(path_text(name) + ": line " + std::to_string(line_number) + " is longer than " +
                               std::to_string(MAX_FEED_LINE_BYTES) + " bytes");
    }
    if (find_invalid_utf8(line) != std::string_view::npos) {
      throw std::runtime_error(path_text(name) + " is not UTF-8 text (line " + std::to_string(line_number) + ")");
    }
    const std::string trimmed = trim_white_space(line);
    if (!trimmed.empty()) each(line_number, trimmed);
  }
}

}  // namespace tamsel
