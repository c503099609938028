#pragma once
#include <string>
#include <string_view>

namespace tamsel {

// The platform's line end in text files: CR LF on Windows, LF elsewhere.
std::string_view platform_line_end();

// Converts UTF-8 text into the system's default text encoding (the ANSI code
// page on Windows, UTF-8 elsewhere). False, with `error` set, when the text
// holds a character that encoding cannot represent or is not valid UTF-8.
bool to_default_encoding(std::string_view utf8, std::string& out, std::string& error);

}  // namespace tamsel
