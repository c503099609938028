/*
 * Checks an HTTP request's Host, Origin and target against fixed rules. Host values are compared,
 * ignoring letter case, with the list accepted_hosts builds from the configured host and the
 * listening port. graphics_target splits the path into segments, each of which must be a plain
 * name, then picks a kind by the segment count and the first segment. Only the state socket may
 * carry a query, and only "page=" with a known page. graphics_content_type gives a file's type by
 * its extension and none for any other extension.
 */
#include "output/graphics/graphics_request_check.h"

#include <algorithm>
#include <array>
#include <utility>

#include "output/graphics/graphics_on_air.h"
#include "output/graphics/graphics_settings.h"

namespace tamsel {

namespace {

// A longer segment makes the whole target refused.
constexpr std::size_t kLongestName = 64;

// Lowers ASCII letters only, whatever the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Sizes are compared first, because std::equal with three iterators reads as many characters of b
// as a has.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// A plain file or folder name: no dot first (no "." or "..", no hidden file).
bool plain_name(std::string_view name) {
  return !name.empty() && name.size() <= kLongestName && name.front() != '.' &&
         std::all_of(name.begin(), name.end(), name_byte);
}

// "/a/b/c" -> {"a", "b", "c"}; none when a segment is not a plain name.
std::optional<std::vector<std::string_view>> segments_of(std::string_view path) {
  // Paths must start with a slash; a trailing slash leaves an empty last segment, which plain_name
  // refuses, so "/program/" gets none.
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> segments;
  std::size_t start = 1;
  while (true) {
    // find gives npos when no slash is left, and min clips it, so the last segment runs to the end
    // of the path.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (!plain_name(segment)) return std::nullopt;
    segments.push_back(segment);
    if (end == path.size()) return segments;
    start = end + 1;
  }
}

// "page=program": the one query the state socket takes.
std::optional<std::string> page_of_query(std::string_view query) {
  constexpr std::string_view kKey = "page=";
  // An empty query gives an empty page name rather than none.
  if (query.empty()) return std::string();
  if (query.substr(0, kKey.size()) != kKey) return std::nullopt;
  const std::string_view page = query.substr(kKey.size());
  // "page=score" gives "score", while "page=Score" and "page=program&x=1" give none, because the
  // value must match exactly.
  if (page != "program" && !graphic_named(page)) return std::nullopt;
  return std::string(page);
}

}  // namespace

std::vector<std::string> accepted_hosts(const std::string& host, unsigned short port) {
  const std::string suffix = ":" + std::to_string(port);
  const auto named = [&suffix](const std::string& name) {
    // IPv6 literals contain colons and are bracketed before the port, so "::1" on port 4460
    // becomes "[::1]:4460".
    return (name.find(':') != std::string::npos ? "[" + name + "]" : name) + suffix;
  };
  std::vector<std::string> accepted{named(host)};
  if (loopback_graphics_host(host)) {
    for (const char* other : {"127.0.0.1", "localhost", "::1"}) {
      if (other != host) accepted.push_back(named(other));
    }
  }
  return accepted;
}

bool host_allowed(std::string_view value, const std::vector<std::string>& accepted) {
  return std::any_of(accepted.begin(), accepted.end(),
                     [value](const std::string& one) { return same_letters(value, one); });
}

bool origin_allowed(std::string_view origin, const std::vector<std::string>& accepted) {
  constexpr std::string_view kScheme = "http://";
  return origin.substr(0, kScheme.size()) == kScheme && host_allowed(origin.substr(kScheme.size()), accepted);
}

std::optional<GraphicsTarget> graphics_target(std::string_view target) {
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  // Everything after the first question mark is the query; a bare "?" still counts as a query,
  // which refuses every target but the state socket.
  const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  const auto segments = segments_of(path);
  if (!segments) return std::nullopt;
  const auto& s = *segments;
  using Kind = GraphicsTarget::Kind;
  // The state socket is the only target that takes a query.
  if (s.size() == 1 && s[0] == "state") {
    auto page = page_of_query(query);
    if (!page) return std::nullopt;
    return GraphicsTarget{Kind::state, std::move(*page), {}};
  }
  // Files and pages take no query: a page's address is the same for every browser source.
  if (question != std::string_view::npos) return std::nullopt;
  if (s.size() == 1 && (s[0] == "program" || graphic_named(s[0])))
    return GraphicsTarget{Kind::page, std::string(s[0]), {}};
  if (s.size() == 2 && s[0] == "assets") return GraphicsTarget{Kind::asset, std::string(s[1]), {}};
  if (s.size() == 2 && s[0] == "fonts") return GraphicsTarget{Kind::font, std::string(s[1]), {}};
  // Theme files may sit one folder deep: "/themes/dark/logos/lake.png" gives name "dark" and file
  // "logos/lake.png", and deeper paths get none.
  if (s[0] == "themes" && (s.size() == 3 || s.size() == 4)) {
    std::string file(s[2]);
    if (s.size() == 4) file += "/" + std::string(s[3]);
    return GraphicsTarget{Kind::theme_file, std::string(s[1]), std::move(file)};
  }
  return std::nullopt;
}

std::optional<std::string> graphics_content_type(std::string_view file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // The name needs at least one character before the extension, and the extension must match in
    // case, so "LOGO.PNG" gets none.
    if (file.size() > extension.size() && file.substr(file.size() - extension.size()) == extension) {
      return std::string(type);
    }
  }
  return std::nullopt;
}

}  // namespace tamsel
