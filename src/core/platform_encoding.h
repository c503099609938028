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

#ifdef _WIN32
// to_default_encoding for the Windows code page `code_page`; CP_UTF8 (65001,
// a system set to "Use Unicode UTF-8") keeps the text as it is.
bool to_windows_code_page(std::string_view utf8, unsigned code_page, std::string& out, std::string& error);

// UTF-8 text as Windows' wide (UTF-16) text and back; a sequence that is not
// valid in the source becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view utf8);
std::string utf8_from_wide(std::wstring_view wide);

// The system's text for the Windows error `code` (GetLastError(), a socket
// error), in UTF-8 whatever the system's language and code page, without the
// line end and the full stop that the system puts after it.
std::string windows_error_text(unsigned long code);
#endif

// The code page of hand-edited files that are not UTF-8: the system's ANSI
// code page on Windows (1252 on a Western European system; 0 on a system set
// to UTF-8), and elsewhere 1252, what an editor on a Windows PC writes.
unsigned system_ansi_code_page();

// The text of a file that people edit by hand, as UTF-8. Bytes that are valid
// UTF-8 (what today's editors write) stand as they are; other bytes are read
// as text of `ansi_code_page` (what older editors write on Windows) and
// converted. False, with `error` set, when they are neither, or when the code
// page is 0 or one the program does not know.
bool hand_edited_text_to_utf8(std::string_view bytes, unsigned ansi_code_page, std::string& utf8, std::string& error);

}  // namespace tamsel
