/*
 * Moves text between UTF-8 and the platform's encodings. The Windows helpers go through UTF-16
 * with Win32 calls, and hand-edited bytes are decoded with ICU so that a code page can be read on
 * any platform. Input is first checked with find_invalid_utf8, and the first bad byte's offset
 * appears in the error. Failures come back as false with an error text.
 */
#include "core/platform_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

#include "core/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tamsel {

namespace {

std::string invalid_utf8_error(std::size_t position) {
  return "'utf-8' codec can't decode byte at position " + std::to_string(position);
}

bool is_utf8(std::string_view text, std::string& error) {
  const std::size_t bad = find_invalid_utf8(text);
  if (bad == std::string_view::npos) return true;
  error = invalid_utf8_error(bad);
  return false;
}

// Lets a unique_ptr own an ICU converter, so every return path closes it.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU knows the Windows code pages as "windows-<n>", a few only as "cp<n>" or "ibm-<n>".
Converter open_code_page(unsigned code_page) {
  // The first name that ICU opens wins; if none opens, nullptr comes back.
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open((prefix + std::to_string(code_page)).c_str(), &status));
    if (U_SUCCESS(status) && converter) return converter;
  }
  return nullptr;
}

// The bytes as text of `code_page`, converted to UTF-8; false when a byte has
// no character there.
bool code_page_to_utf8(std::string_view bytes, unsigned code_page, std::string& utf8) {
  Converter converter = open_code_page(code_page);
  if (!converter) return false;
  UErrorCode status = U_ZERO_ERROR;
  // With the stop callback, a byte the code page does not map makes ucnv_toUChars fail instead of
  // being replaced by a substitute.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // A byte gives at most two UTF-16 units in any code page.
  std::vector<UChar> wide(bytes.size() * 2 + 1);
  // Example: 10 input bytes get 21 units, room for the worst case plus a terminator.
  const int32_t wide_size = ucnv_toUChars(converter.get(), wide.data(), static_cast<int32_t>(wide.size()),
                                          bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return false;
  int32_t size = 0;
  status = U_ZERO_ERROR;
  // This call has no buffer and only measures. ICU reports the UTF-8 length in size with
  // U_BUFFER_OVERFLOW_ERROR, which is expected here.
  u_strToUTF8(nullptr, 0, &size, wide.data(), wide_size, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  utf8.assign(static_cast<std::size_t>(size), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), size, nullptr, wide.data(), wide_size, &status);
  // The string holds exactly size bytes, so ICU cannot add a terminator and answers
  // U_STRING_NOT_TERMINATED_WARNING, which counts as success.
  return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

}  // namespace

std::string_view platform_line_end() {
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

#ifdef _WIN32
std::wstring wide_from_utf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  // The first call returns the needed count; a failure gives zero and an empty result.
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string utf8_from_wide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  }
  return utf8;
}

std::string windows_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  // When the system has no text for the code, the number itself is returned.
  if (size == 0 || buffer == nullptr) return "Windows error " + std::to_string(code);
  std::wstring_view text(buffer, size);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.remove_suffix(1);
  if (!text.empty() && text.back() == L'.') text.remove_suffix(1);
  std::string utf8 = utf8_from_wide(text);
  LocalFree(buffer);
  return utf8;
}

bool to_windows_code_page(std::string_view utf8, unsigned code_page, std::string& out, std::string& error) {
  if (!is_utf8(utf8, error)) return false;
  // A system set to UTF-8 ("Use Unicode UTF-8", code page 65001) takes the text as it is.
  if (code_page == CP_UTF8 || utf8.empty()) {
    out.assign(utf8);
    return true;
  }
  const auto system_error = [&error](const char* step) {
    error = std::string("cannot ") + step + ": " + windows_error_text(GetLastError());
    return false;
  };
  // The conversion runs in two passes, UTF-8 to UTF-16 and then UTF-16 to the code page, each
  // measured before it is written.
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (wide_size <= 0) return system_error("read the text as UTF-8");
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wide_size) != wide_size) {
    return system_error("read the text as UTF-8");
  }
  // WC_NO_BEST_FIT_CHARS with used_default turns a character that has no exact form in the code
  // page into an error, instead of writing a look-alike or the default character.
  BOOL used_default = FALSE;
  const int size =
      WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, nullptr, 0, nullptr, &used_default);
  if (size <= 0) return system_error(("convert the text to code page " + std::to_string(code_page)).c_str());
  if (used_default) {
    error = "the text holds a character that the ANSI code page cannot encode";
    return false;
  }
  std::string encoded(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, encoded.data(), size, nullptr,
                          nullptr) != size) {
    return system_error(("convert the text to code page " + std::to_string(code_page)).c_str());
  }
  out = std::move(encoded);
  return true;
}
#endif

bool to_default_encoding(std::string_view utf8, std::string& out, std::string& error) {
#ifdef _WIN32
  return to_windows_code_page(utf8, GetACP(), out, error);
#else
  // Here the default encoding is taken to be UTF-8, so the text is only validated and copied.
  if (!is_utf8(utf8, error)) return false;
  out.assign(utf8);
  return true;
#endif
}

unsigned system_ansi_code_page() {
#ifdef _WIN32
  // A system set to UTF-8 (code page 65001) has no other code page to try.
  const UINT code_page = GetACP();
  // Zero means no fallback code page, so hand_edited_text_to_utf8 rejects text that is not UTF-8.
  return code_page == CP_UTF8 ? 0U : static_cast<unsigned>(code_page);
#else
  // Hand-edited files come from a Windows PC (an editor there wrote the
  // settings), so a byte that is not UTF-8 is read as Windows-1252 here too.
  return 1252;
#endif
}

// Valid UTF-8 is kept as it is. Example: the bytes c, a, f, 0xE9 are invalid at position 3 and
// become "café" under code page 1252; with code page 0 they give the position 3 error.
bool hand_edited_text_to_utf8(std::string_view bytes, unsigned ansi_code_page, std::string& utf8, std::string& error) {
  const std::size_t bad = find_invalid_utf8(bytes);
  if (bad == std::string_view::npos) {
    utf8.assign(bytes);
    return true;
  }
  if (ansi_code_page == 0) {
    error = invalid_utf8_error(bad);
    return false;
  }
  // This fails both when ICU cannot open the code page and when a byte is unmapped.
  if (!code_page_to_utf8(bytes, ansi_code_page, utf8)) {
    error = "the text is neither UTF-8 (byte at position " + std::to_string(bad) + ") nor text of code page " +
            std::to_string(ansi_code_page);
    return false;
  }
  return true;
}

}  // namespace tamsel
