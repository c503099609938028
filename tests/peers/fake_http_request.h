#pragma once
// What a fake voice service received in one HTTP request.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel::testing {

struct FakeHttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;

  // The value of a header (names compared without case), or "" when absent.
  std::string header(std::string_view name) const;
  // The value of a query parameter of the target, or "" when absent.
  std::string query(std::string_view name) const;
};

}  // namespace tamsel::testing
