/*
 * Renders JSON values in a Python-like literal notation: quoted strings with escapes,
 * True/False/None, shortest round-trip floats, tuples and sets. render walks a value without
 * recursion through append_rendered, which passes scalars to scalar_form; strings go through
 * quoted_form and floats through render_double. enclose renders a list of separate values between
 * brackets for render_tuple and render_set.
 */
#include "core/render.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/utf8.h"

namespace tamsel {

namespace {

// The plain space U+0020 prints as itself; any other separator, and any control, format,
// surrogate, private-use or unassigned code point, is escaped.
bool is_printable(char32_t code_point) {
  if (code_point == U' ') return true;
  switch (u_charType(static_cast<UChar32>(code_point))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_hex_escape(std::string& out, char32_t code_point) {
  char buffer[16];
  if (code_point < 0x100) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(code_point));
  } else if (code_point < 0x10000) {
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(code_point));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(code_point));
  }
  out += buffer;
}

// The rendered form of a value that holds no other value.
std::string scalar_form(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return quoted_form(value.get_ref<const std::string&>());
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: return render_double(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
    // Null, and any other type that reaches this point, renders as None.
    default: return "None";
  }
}

// Appends the rendered form of `root` to `out`. The walk keeps its own stack
// of open containers instead of recursing, and never copies a member, so
// neither the depth nor the size of a value can exhaust the thread's stack or
// cost more than one pass.
void append_rendered(std::string& out, const Json& root) {
  struct OpenContainer {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<OpenContainer> open;
  const Json* value = &root;
  for (;;) {
    if (value != nullptr) {
      if (value->is_structured()) {
        out += value->is_object() ? '{' : '[';
        open.push_back({value, value->cbegin()});
      } else {
        out += scalar_form(*value);
      }
      value = nullptr;
    }
    if (open.empty()) return;
    OpenContainer& top = open.back();
    // Once all of the top container's members are written, it is closed and its parent resumes.
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      open.pop_back();
      continue;
    }
    // Every member except the first is preceded by a separator; object members also get their
    // quoted key.
    if (top.next != top.container->cbegin()) out += ", ";
    if (top.container->is_object()) {
      out += quoted_form(top.next.key());
      out += ": ";
    }
    // The member's address is taken before advancing, so the next pass of the loop renders it,
    // opening it if it is a container.
    value = &*top.next;
    ++top.next;
  }
}

// open + the elements rendered and separated by ", " + close.
std::string enclose(const char* open, const std::vector<Json>& elements, const char* close) {
  std::string out(open);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ", ";
    append_rendered(out, elements[i]);
  }
  out += close;
  return out;
}

}  // namespace

std::string quoted_form(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // Double quotes are used only when the text holds a single quote and no double quote, so O'Neil
  // gives "O'Neil"; a text with both kinds of quote stays in single quotes.
  const char quote = (has_single && !has_double) ? '"' : '\'';
  std::string out(1, quote);
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = read_utf8_unit(text, pos);
    const std::string_view raw = text.substr(pos, unit.size);
    pos += unit.size;
    // An invalid unit is written as a hex escape of its code_point instead of its raw bytes.
    if (!unit.valid) {
      append_hex_escape(out, unit.code_point);
      continue;
    }
    switch (unit.code_point) {
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      default: break;
    }
    // Only the chosen quote character is escaped; the other kind stays as it is.
    if (unit.code_point == static_cast<char32_t>(quote)) {
      out += '\\';
      out += quote;
    } else if (is_printable(unit.code_point)) {
      out += raw;
    } else {
      append_hex_escape(out, unit.code_point);
    }
  }
  out += quote;
  return out;
}

std::string render_double(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest digits and their exponent, from the scientific form d.ddde±x.
  char buffer[64];
  // to_chars in scientific form without a precision gives the shortest digits that read back to
  // the same double, for example 0.1 as 1e-01.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e_pos = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e_pos);
  const int exponent = std::stoi(std::string(scientific.substr(e_pos + 1)));

  std::string sign;
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // For 105.0, to_chars gives 1.05e+02, which yields digits 105, exponent 2 and point 3.
  const int point = exponent + 1;  // digits[0..point) stand before the decimal point

  std::string out = sign;
  // Exponent form is used when point is above 16 or below -3: 1e16 has point 17 and renders 1e+16,
  // and 2.5e-7 has point -6 and renders 2.5e-07.
  if (point > 16 || point < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char exponent_text[16];
    std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exponent_text;
  } else if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string render(const Json& value) {
  std::string out;
  append_rendered(out, value);
  return out;
}

std::string text_form(const Json& value) {
  // A top-level string goes in without quotes; strings inside containers are still quoted.
  if (value.is_string()) return value.get<std::string>();
  return render(value);
}

std::string text_form(const std::exception& failure) { return failure.what(); }

std::string render_tuple(const std::vector<Json>& elements) {
  // A one-element tuple needs its trailing comma, as in ('E1',).
  if (elements.size() == 1) return enclose("(", elements, ",)");
  return enclose("(", elements, ")");
}

std::string render_set(const std::vector<Json>& elements) {
  // An empty set renders as set(), because {} is the empty mapping's form.
  if (elements.empty()) return "set()";
  return enclose("{", elements, "}");
}

}  // namespace tamsel
