// Any line: the literal reader either fails with LiteralError or returns a
// value that its rendered form and its cache-file form both give back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/literal_reader.h"
#include "core/render.h"
#include "core/cache_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  (void)tamsel::read_number_literal(line);
  tamsel::Json value;
  try {
    value = tamsel::read_literal(line);
  } catch (const tamsel::LiteralError&) {
    return 0;
  }
  if (tamsel::read_literal(tamsel::render(value)) != value) std::abort();
  if (tamsel::Json::parse(tamsel::cache_file_bytes(value)) != value) std::abort();
  return 0;
}
