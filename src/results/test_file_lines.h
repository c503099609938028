#pragma once
// The lines of a test file: one recorded action message per line.
#include <string_view>
#include <vector>

namespace tamsel {

// `content` cut at every line feed, CR LF or lone carriage return; the line
// ends are not part of the lines.
std::vector<std::string_view> split_test_file_lines(std::string_view content);

}  // namespace tamsel
