#include "output/speech/voice_ssml.h"

#include "core/utf8.h"

namespace tamsel {

namespace {

bool is_blanked_control(char32_t code_point) {
  return code_point < 0x20 && code_point != '\t' && code_point != '\n' && code_point != '\r';
}

// The length of the longest head of `text` (at most `max_bytes`) that ends
// on a character boundary outside an entity, preferring a line feed or blank.
std::size_t piece_length(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t cut = max_bytes;
  const std::size_t blank = text.substr(0, max_bytes).find_last_of("\n ");
  if (blank != std::string_view::npos) return blank + 1;
  while (cut > 0 && is_utf8_continuation(text[cut])) --cut;
  const std::size_t ampersand = text.substr(0, cut).rfind('&');
  if (ampersand != std::string_view::npos && text.substr(ampersand, cut - ampersand).find(';') == std::string_view::npos)
    cut = ampersand;
  if (cut > 0) return cut;
  // max_bytes is shorter than the first character or entity: take it whole.
  if (text[0] != '&') return read_utf8_unit(text, 0).size;
  const std::size_t semicolon = text.find(';');
  return semicolon == std::string_view::npos ? text.size() : semicolon + 1;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '\'': escaped += "&apos;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string ssml_text(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = read_utf8_unit(text, pos);
    if (!unit.valid) append_utf8(clean, U'\uFFFD');
    else if (is_blanked_control(unit.code_point)) clean += ' ';
    else clean.append(text.substr(pos, unit.size));
    pos += unit.size;
  }
  return xml_escape(clean);
}

std::string voice_locale(std::string_view voice) {
  // The long form: "Microsoft Server Speech Text to Speech Voice (en-US, AriaNeural)".
  const std::size_t open = voice.find('(');
  const std::size_t comma = voice.find(',', open);
  if (open != std::string_view::npos && comma != std::string_view::npos)
    return std::string(voice.substr(open + 1, comma - open - 1));
  const std::size_t name = voice.rfind('-');
  return name == std::string_view::npos ? std::string("en-US") : std::string(voice.substr(0, name));
}

std::vector<std::string> split_ssml_text(std::string_view escaped, std::size_t max_bytes) {
  std::vector<std::string> pieces;
  do {
    const std::size_t length = piece_length(escaped, max_bytes);
    pieces.emplace_back(escaped.substr(0, length));
    escaped.remove_prefix(length);
  } while (!escaped.empty());
  return pieces;
}

}  // namespace tamsel
