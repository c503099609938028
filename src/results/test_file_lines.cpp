#include "results/test_file_lines.h"

namespace tamsel {

std::vector<std::string_view> split_test_file_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  for (std::size_t pos = 0; pos < content.size(); ++pos) {
    if (content[pos] != '\n' && content[pos] != '\r') continue;
    lines.push_back(content.substr(begin, pos - begin));
    if (content[pos] == '\r' && pos + 1 < content.size() && content[pos + 1] == '\n') ++pos;
    begin = pos + 1;
  }
  if (begin < content.size()) lines.push_back(content.substr(begin));
  return lines;
}

}  // namespace tamsel
