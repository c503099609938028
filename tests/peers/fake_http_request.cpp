/*
 * Header lookup returns the value of the first header whose name matches without regard to case.
 * Query lookup walks the target after '?' one '&'-separated pair at a time, without
 * percent-decoding.
 */
#include "peers/fake_http_request.h"

#include <algorithm>

namespace tamsel::testing {

namespace {

// Two names are equal when they have the same length and every byte matches after tolower. The
// cast to unsigned char keeps bytes above 0x7f valid input for tolower.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                std::tolower(static_cast<unsigned char>(y)); });
}

}  // namespace

std::string FakeHttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return "";
}

std::string FakeHttpRequest::query(std::string_view name) const {
  std::string_view rest(target);
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return "";
  rest.remove_prefix(question + 1);
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    const std::size_t equals = pair.find('=');
    // A parameter without '=' yields "", so "?voice=x&fast" gives "" for "fast" and "x" for
    // "voice".
    if (pair.substr(0, equals) == name) return equals == std::string_view::npos ? "" : std::string(pair.substr(equals + 1));
    // The min stops at the end of the text when the last pair has no '&' after it.
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
  }
  return "";
}

}  // namespace tamsel::testing
