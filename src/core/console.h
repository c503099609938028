#pragma once
// Console lines: diagnostics on standard output, one whole line at a time,
// whichever thread writes them.
#include <iosfwd>
#include <string_view>

namespace tamsel {

// Writes `text` and a line feed to `out` under the one console lock, then flushes.
void console_line(std::string_view text, std::ostream& out);

// The same on standard output.
void console_line(std::string_view text);

}  // namespace tamsel
