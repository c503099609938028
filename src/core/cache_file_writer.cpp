/*
 * Serialises a Json value by hand into the exact bytes of the program's files, then hands them to
 * the atomic replace. append_value dispatches on the value's type and recurses through
 * append_container, which puts each member on its own line, indented by its depth. Strings go
 * through append_string, which escapes everything outside printable ASCII.
 */
#include "core/cache_file_writer.h"

#include <cmath>

#include "core/atomic_file.h"
#include "core/render.h"
#include "core/utf8.h"

namespace tamsel {

namespace {

constexpr std::size_t kIndent = 4;

// \u and four lower-case hex digits of a UTF-16 unit.
void append_u_escape(std::string& out, char32_t unit) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xFU];
}

// A JSON string that is pure ASCII: characters beyond the basic plane become
// a surrogate pair, bytes that are not UTF-8 the replacement character.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = read_utf8_unit(text, pos);
    pos += unit.size;
    const char32_t c = unit.valid ? unit.code_point : U'\uFFFD';
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\b': out += "\\b"; continue;
      case U'\f': out += "\\f"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      append_u_escape(out, c);
    } else {
      // Example: U+1F600 gives offset 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the
      // low unit is 0xDC00 + 0x200 = 0xDE00.
      const char32_t offset = c - 0x10000;
      append_u_escape(out, 0xD800 + (offset >> 10));
      append_u_escape(out, 0xDC00 + (offset & 0x3FF));
    }
  }
  out += '"';
}

// Every member and every closing bracket start with a line end, so the output stops at the last
// bracket with no line end after it.
void append_line_start(std::string& out, std::size_t depth) {
  out += kCacheFileLineEnd;
  out.append(depth * kIndent, ' ');
}

void append_value(std::string& out, const Json& value, std::size_t depth);

template <typename Members, typename AppendMember>
void append_container(std::string& out, const Json& container, char open, char close, const Members& members,
                      std::size_t depth, AppendMember append_member) {
  out += open;
  // An empty container closes on the same line, giving [] or {} with nothing inside.
  if (container.empty()) {
    out += close;
    return;
  }
  bool first = true;
  for (const auto& member : members) {
    if (!first) out += ',';
    first = false;
    append_line_start(out, depth + 1);
    append_member(member);
  }
  // The closing bracket goes on its own line at the container's depth, one level left of its
  // members.
  append_line_start(out, depth);
  out += close;
}

void append_value(std::string& out, const Json& value, std::size_t depth) {
  switch (value.type()) {
    case Json::value_t::object:
      append_container(out, value, '{', '}', value.items(), depth, [&](const auto& member) {
        append_string(out, member.key());
        out += ": ";
        append_value(out, member.value(), depth + 1);
      });
      return;
    case Json::value_t::array:
      append_container(out, value, '[', ']', value, depth, [&](const Json& element) {
        append_value(out, element, depth + 1);
      });
      return;
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::number_float: {
      // JSON has no spelling for infinities and not-a-number; they are never stored.
      const double number = value.get<double>();
      out += std::isfinite(number) ? render_double(number) : "null";
      return;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::boolean:
    case Json::value_t::null:
    // Integers, booleans and null are written by the library's own dump, which adds no whitespace
    // to them.
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out += value.dump();
      return;
  }
}

}  // namespace

std::string cache_file_bytes(const Json& value) {
  std::string out;
  append_value(out, value, 0);
  return out;
}

bool save_cache_file(const std::filesystem::path& path, const Json& value, std::string& error) {
  return replace_file_atomically(path, cache_file_bytes(value), error);
}

}  // namespace tamsel
