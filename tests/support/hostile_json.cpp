/*
 * Builds the hostile JSON payloads shared by tests and benchmark from nested(), which wraps an
 * inner value in repeated open and close texts. hostile_payloads() builds its list once, on the
 * first call, as a function-local static. Each row says whether the parser must refuse it for
 * nesting too deep. The object that wraps a value counts as one level: JustUnderTheLimit is
 * MAX_JSON_DEPTH levels deep in all and is accepted, while JustOverTheLimit is one level more and
 * is refused.
 */
#include "support/hostile_json.h"

#include "core/json_input.h"

namespace tamsel::testing {

namespace {

// An object (one level) with `value` under one key.
std::string payload_around(const std::string& value) { return "{\"athleteName\": " + value + "}"; }

// 200 keys, each over a value just under the limit.
std::string wide_and_deep() {
  std::string payload = "{";
  for (int key = 0; key < 200; ++key) {
    if (key > 0) payload += ", ";
    // Together with the outer object each value reaches MAX_JSON_DEPTH levels, the same depth as
    // JustUnderTheLimit, repeated 200 times.
    payload += "\"k" + std::to_string(key) + "\": " + nested(MAX_JSON_DEPTH - 1, "[", "]");
  }
  return payload + "}";
}

}  // namespace

std::string nested(std::size_t levels, const std::string& open, const std::string& close, const std::string& inner) {
  std::string text;
  // Reserves the exact final size, since tens of thousands of levels are built.
  text.reserve(levels * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < levels; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

const std::vector<HostileJson>& hostile_payloads() {
  static const std::vector<HostileJson> payloads = {
      {"DeepObjects", nested(30'000, "{\"a\": ", "}"), true},
      {"DeepArrays", nested(50'000, "[", "]"), true},
      {"MixedObjectsAndArrays", nested(20'000, "[{\"a\": ", "}]"), true},
      {"DeepArraysNeverClosed", std::string(100'000, '['), true},
      {"WideAndDeepUnderTheLimit", wide_and_deep(), false},
      {"JustUnderTheLimit", payload_around(nested(MAX_JSON_DEPTH - 1, "[", "]")), false},
      {"JustOverTheLimit", payload_around(nested(MAX_JSON_DEPTH, "[", "]")), true},
      {"BracketsInsideTextsDoNotCount", payload_around("\"" + std::string(100'000, '[') + "\""), false},
  };
  return payloads;
}

}  // namespace tamsel::testing
