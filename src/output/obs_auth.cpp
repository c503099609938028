/*
 * Computes the obs-websocket authentication answer by hashing twice with SHA-256 through OpenSSL
 * and encoding each digest as base64 text.
 */
#include "output/obs_auth.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace tamsel {

std::string base64_sha256(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  // Four characters for every three bytes, rounded up, and the terminating zero.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  // The 32-byte digest gives 4 × ((32 + 2) / 3) = 44 characters, ending in one '=' pad; the
  // returned length excludes the terminating zero, so the string does not carry it.
  const int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

std::string obs_authentication(std::string_view password, std::string_view salt, std::string_view challenge) {
  // The challenge is appended to this base64 text, not to the raw digest.
  const std::string secret = base64_sha256(std::string(password) + std::string(salt));
  return base64_sha256(secret + std::string(challenge));
}

}  // namespace tamsel
