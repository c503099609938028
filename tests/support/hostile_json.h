#pragma once
// JSON that an attacker on the same machine would send: nesting far deeper
// than any real message, wide values, and cases either side of the nesting
// limit. Shared by the tests of every door and the hostile-input benchmark.
#include <cstddef>
#include <string>
#include <vector>

namespace tamsel::testing {

// `levels` containers, each opened by `open` and closed by `close`, around `inner`.
std::string nested(std::size_t levels, const std::string& open, const std::string& close,
                   const std::string& inner = "1");

struct HostileJson {
  const char* name;
  std::string json;
  bool refused;  // nested deeper than the limit
};

// Payloads for a relay line "X-boatpath_data: <json>": deep objects, deep arrays,
// both mixed, arrays never closed, wide and deep, and just under and just
// over the limit.
const std::vector<HostileJson>& hostile_payloads();

}  // namespace tamsel::testing
