/*
 * Makes a random version-4 UUID as 32 lowercase hex digits without hyphens, from 16 bytes of
 * OpenSSL's random generator.
 */
#include "output/speech_uuid.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace tamsel {

std::string uuid4_hex() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("the system's random source failed");
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(32);
  for (const unsigned char byte : bytes) {
    // The high nibble comes first, so the byte 0xA7 becomes "a7".
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return hex;
}

}  // namespace tamsel
