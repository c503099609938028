/*
 * Reads one line of literal notation into a Json value: quoted texts with backslash escapes,
 * mappings, lists, parenthesised sequences, numbers, True, False and None. Parser walks the line
 * once with a single position and recurses through read_value, which picks a reader by the next
 * character. Every error throws LiteralError naming the column. scan_number and number_value also
 * serve the free number readers, so numbers are read the same way everywhere.
 */
#include "core/literal_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/json_input.h"
#include "core/text.h"
#include "core/utf8.h"

namespace tamsel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the number that starts `text`, or 0 when none starts there.
// Sets `whole` when it has neither point nor exponent.
std::size_t scan_number(std::string_view text, bool& whole) {
  // Example: "-12.5e3" scans a sign, two integer digits, one fraction digit and an exponent,
  // giving length 7 with whole false; ".e5" has no digits and gives 0.
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t int_begin = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  std::size_t digits = pos - int_begin;
  whole = true;
  if (pos < text.size() && text[pos] == '.') {
    whole = false;
    const std::size_t frac_begin = ++pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    digits += pos - frac_begin;
  }
  // A lone sign or point is no number; the exponent is only looked at after at least one digit.
  if (digits == 0) return 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exp = pos + 1;
    if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
    const std::size_t exp_digits = exp;
    while (exp < text.size() && is_digit(text[exp])) ++exp;
    if (exp == exp_digits) return 0;
    whole = false;
    pos = exp;
  }
  return pos;
}

// The value of a scanned number: whole numbers beyond 64 bits become doubles,
// as they do when JSON is read; none when it is beyond a double's range.
std::optional<Json> number_value(std::string_view token, bool whole) {
  // from_chars takes no leading plus, so the plus is dropped; a minus stays.
  const std::string_view unsigned_part = (token.front() == '+') ? token.substr(1) : token;
  if (whole) {
    std::int64_t signed_value = 0;
    const char* end = unsigned_part.data() + unsigned_part.size();
    // Signed is tried first, so negative and ordinary values stay signed; only values above the
    // int64 maximum, up to the uint64 maximum such as 18446744073709551615, become unsigned.
    if (std::from_chars(unsigned_part.data(), end, signed_value).ec == std::errc{}) return Json(signed_value);
    std::uint64_t unsigned_value = 0;
    if (std::from_chars(unsigned_part.data(), end, unsigned_value).ec == std::errc{}) return Json(unsigned_value);
  }
  // Whole numbers beyond 64 bits fall through to here and become doubles; a value too large for a
  // double fails from_chars and is refused, as is any non-finite result.
  double value = 0.0;
  const auto result = std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), value);
  if (result.ec != std::errc{} || !std::isfinite(value)) return std::nullopt;
  return Json(value);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Json read_whole() {
    skip_blanks();
    // An all-blank line is refused rather than read as a value.
    if (at_end()) fail("empty line");
    Json value = read_value(0);
    skip_blanks();
    // Only blanks may follow the value, so two values on one line are refused.
    if (!at_end()) fail("unexpected text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw LiteralError(what + " at column " + std::to_string(pos_ + 1));
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // Only spaces, tabs and form feeds are skipped; a line end inside the line is not.
  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\f')) ++pos_;
  }

  // Skips blanks and takes `c` if it stands next.
  bool take(char c) {
    skip_blanks();
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }

  // `depth` counts the containers around the value; bounding it bounds the reader's stack.
  Json read_value(std::size_t depth) {
    skip_blanks();
    if (at_end()) fail("value missing");
    const char c = peek();
    // The limit is checked before a container opens, so a value at depth MAX_JSON_DEPTH can be a
    // scalar but not another container.
    if ((c == '{' || c == '[' || c == '(') && depth >= MAX_JSON_DEPTH) {
      fail("nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    }
    if (c == '{') return read_mapping(depth);
    if (c == '[') {
      ++pos_;
      return read_sequence(depth, ']');
    }
    if (c == '(') return read_parenthesised(depth);
    if (c == '\'' || c == '"') return Json(read_text());
    if (is_digit(c) || c == '.' || c == '+' || c == '-') return read_number();
    if (is_word_char(c)) return read_word();
    fail("unexpected character");
  }

  Json read_mapping(std::size_t depth) {
    ++pos_;
    Json mapping = Json::object();
    while (!take('}')) {
      skip_blanks();
      const std::size_t key_pos = pos_;
      const Json key = read_value(depth + 1);
      // Keys are read as any value and then checked, so the error points back to where the key
      // began.
      if (!key.is_string()) {
        pos_ = key_pos;
        fail("a mapping key must be a text");
      }
      if (!take(':')) fail("':' expected");
      // A repeated key overwrites the earlier value and keeps the first key's place.
      mapping[key.get<std::string>()] = read_value(depth + 1);
      // A trailing comma before '}' is accepted, because the loop's take('}') then ends the
      // mapping.
      if (!take(',')) {
        if (!take('}')) fail("',' or '}' expected");
        break;
      }
    }
    return mapping;
  }

  // Values up to `close`, separated by commas, with an optional trailing
  // comma, after those already in `list` (each followed by its comma).
  Json read_sequence(std::size_t depth, char close, Json list = Json::array()) {
    while (!take(close)) {
      list.push_back(read_value(depth + 1));
      if (!take(',')) {
        if (!take(close)) fail(std::string("',' or '") + close + "' expected");
        break;
      }
    }
    return list;
  }

  // (): empty; (x,) and (x, y): a sequence; (x): x itself.
  Json read_parenthesised(std::size_t depth) {
    ++pos_;
    if (take(')')) return Json::array();
    Json first = read_value(depth + 1);
    // (x) is x itself; a sequence needs the comma, so (1,) gives [1] and (1, 2) gives [1,2].
    if (take(')')) return first;
    if (!take(',')) fail("',' or ')' expected");
    return read_sequence(depth, ')', Json::array({std::move(first)}));
  }

  std::string read_text() {
    const char quote = text_[pos_++];
    std::string out;
    while (true) {
      if (at_end()) fail("text not closed");
      const char c = peek();
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        read_escape(out);
        continue;
      }
      const Utf8Unit unit = read_utf8_unit(text_, pos_);
      if (!unit.valid) fail("invalid UTF-8");
      out.append(text_.substr(pos_, unit.size));
      pos_ += unit.size;
    }
  }

  void read_escape(std::string& out) {
    ++pos_;
    if (at_end()) fail("escape not finished");
    const char c = text_[pos_++];
    switch (c) {
      case '\\': out += '\\'; return;
      case '\'': out += '\''; return;
      case '"': out += '"'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'x': append_utf8(out, read_hex(2)); return;
      case 'u': append_utf8(out, read_hex(4)); return;
      case 'U': append_utf8(out, read_hex(8)); return;
      default: break;
    }
    // Steps back over the backslash and its letter so that the column points at the backslash.
    pos_ -= 2;
    fail("unknown escape");
  }

  // A code point of `count` hex digits; surrogates and values beyond Unicode are refused.
  char32_t read_hex(std::size_t count) {
    // Example: "\x4" at the end of the line leaves one digit where two are needed and fails here,
    // while "\x41" gives 0x41, appended as 'A'.
    if (text_.size() - pos_ < count) fail("hex digits missing");
    std::uint32_t value = 0;
    const auto result = std::from_chars(text_.data() + pos_, text_.data() + pos_ + count, value, 16);
    // from_chars must use all count characters, so "\x4g" fails rather than being read as 4.
    if (result.ec != std::errc{} || result.ptr != text_.data() + pos_ + count) fail("hex digits expected");
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) fail("not a Unicode character");
    pos_ += count;
    return static_cast<char32_t>(value);
  }

  Json read_number() {
    bool whole = false;
    const std::size_t length = scan_number(text_.substr(pos_), whole);
    if (length == 0) fail("number expected");
    const std::string_view token = text_.substr(pos_, length);
    const std::optional<Json> value = number_value(token, whole);
    if (!value) fail("number out of range");
    pos_ += length;
    // A number followed directly by a letter, digit or point, as in "12ab" or "1.2.3", is refused
    // rather than split in two.
    if (!at_end() && (is_word_char(peek()) || peek() == '.')) fail("unexpected character in a number");
    return *value;
  }

  Json read_word() {
    const std::size_t begin = pos_;
    while (!at_end() && is_word_char(peek())) ++pos_;
    const std::string_view word = text_.substr(begin, pos_ - begin);
    if (word == "True") return Json(true);
    if (word == "False") return Json(false);
    if (word == "None") return Json(nullptr);
    pos_ = begin;
    fail("unknown word '" + std::string(word) + "'");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Json read_literal(std::string_view line) { return Parser(line).read_whole(); }

std::optional<Json> read_number_literal(std::string_view text) {
  bool whole = false;
  // The whole text must be one number with no blanks around it, so "12 " gives none.
  if (text.empty() || scan_number(text, whole) != text.size()) return std::nullopt;
  return number_value(text, whole);
}

std::optional<double> read_decimal_text(std::string_view text) {
  const std::optional<Json> number = read_number_literal(trim_white_space(text));
  if (!number) return std::nullopt;
  return number->get<double>();
}

}  // namespace tamsel
