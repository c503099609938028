#pragma once
// The lines of a test file: one recorded action message per line.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel {

// `content` cut at every line feed, CR LF or lone carriage return; the line
// ends are not part of the lines.
std::vector<std::string_view> split_test_file_lines(std::string_view content);

// Hands every line of the test file `name` in `folder` (a whole path: that
// file) that is not empty once trimmed to `each`, trimmed, with its line
// number (from 1), in order. Throws std::runtime_error, naming the file as
// `name` names it, when the file cannot be opened, or at the first line that
// is not UTF-8 text or is longer than MAX_FEED_LINE_BYTES, once the lines
// before it have been handed on.
void for_each_test_file_line(const std::filesystem::path& folder, const std::filesystem::path& name,
                             const std::function<void(std::size_t line_number, const std::string& line)>& each);

}  // namespace tamsel
