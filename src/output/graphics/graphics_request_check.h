#pragma once
// Which requests the graphics server answers, decided before any file is
// touched. A target names a page, an asset, a font, a theme's file or the
// state socket by plain names only: a percent sign, a backslash, a dot
// segment, an empty segment, a name beginning with a dot or any other byte
// than letters, digits, "-", "_" and "." is refused, so no encoding of a
// path outside the fixed folders gets through. The Host header must name the
// server (a page loaded under another name, as DNS rebinding does, gets
// nothing), and a WebSocket's Origin must be the server's own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel {

// "127.0.0.1:4460", and for a server on loopback also "localhost:4460" and
// "[::1]:4460": the Host values a page of this server sends.
std::vector<std::string> accepted_hosts(const std::string& host, unsigned short port);

// `value` (a Host header) names one of `accepted`, letters in any case.
bool host_allowed(std::string_view value, const std::vector<std::string>& accepted);

// `origin` is "http://" and one of `accepted`.
bool origin_allowed(std::string_view origin, const std::vector<std::string>& accepted);

struct GraphicsTarget {
  enum class Kind { page, asset, font, theme_file, state };
  Kind kind = Kind::page;
  // page: "program" or a graphic's name; asset, font: the file's name;
  // theme_file: the theme's name; state: the page that asks ("" if none).
  std::string name;
  // theme_file: the file inside the theme's folder ("theme.css", "logos/lake.png").
  std::string file;
};

// The target of a request line, or none when the server has nothing there.
std::optional<GraphicsTarget> graphics_target(std::string_view target);

// The Content-Type of a file the server may send, by its name; none for a
// kind of file it never sends.
std::optional<std::string> graphics_content_type(std::string_view file);

}  // namespace tamsel
