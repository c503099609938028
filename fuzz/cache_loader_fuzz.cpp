// Any cache file: the loaders refuse it with std::exception or accept a
// content (for the leaderboard, what of it fits) that the cache-file writer
// writes back into the same content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "results/cache_content.h"
#include "core/cache_file_writer.h"

namespace {

template <typename Read>
void check_round_trip(std::string_view text, Read read) {
  tamsel::Json content;
  try {
    content = read(text);
  } catch (const std::exception&) {
    return;
  }
  if (read(tamsel::cache_file_bytes(content)) != content) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip(text, [](std::string_view file) { return tamsel::read_leaderboard_content(file).events; });
  check_round_trip(text, [](std::string_view file) { return tamsel::read_start_list_content(file); });
  return 0;
}
