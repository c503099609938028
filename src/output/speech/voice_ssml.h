#pragma once
// Announcement texts and voice names made fit for the SSML documents the
// online voices read.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel {

// XML-escaped: & < > ' " as entities.
std::string xml_escape(std::string_view text);

// The text as SSML content: control characters (other than tab, line feed
// and carriage return) become blanks, bytes that are not UTF-8 become U+FFFD,
// and the rest is XML-escaped.
std::string ssml_text(std::string_view text);

// The locale of a voice name: "en-US" of "en-US-AriaNeural".
std::string voice_locale(std::string_view voice);

// Pieces of escaped SSML content of at most `max_bytes` each, cut after a
// line feed or blank where there is one, never inside a UTF-8 sequence or an
// entity. An empty text gives one empty piece.
std::vector<std::string> split_ssml_text(std::string_view escaped, std::size_t max_bytes);

}  // namespace tamsel
