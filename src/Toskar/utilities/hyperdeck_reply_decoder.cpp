/*
 * Decodes the byte blocks of a reply into UTF-8 text as they arrive. Each block is joined to the
 * bytes held back last time, a character cut off at the end is held again, and the rest is checked
 * and returned. finish rejects a reply that ended partway through a character.
 */
#include "Toskar/utilities/hyperdeck_reply_decoder.h"

#include "Toskar/utilities/hyperdeck_link.h"
#include "core/utf8.h"

namespace tamsel {

namespace {

// The length of the sequence that `lead` starts, or 0 when it starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Where the trailing incomplete sequence of `bytes` starts, or bytes.size() when there is none.
std::size_t incomplete_tail(std::string_view bytes) {
  // A sequence is at most four bytes, so only the last three bytes can begin an unfinished one.
  const std::size_t look_back = bytes.size() < 3 ? bytes.size() : 3;
  for (std::size_t back = 1; back <= look_back; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = sequence_length(byte);
    // Example: bytes ending E2 82 give back 2 and length 3, so the tail starts two bytes from the
    // end. A lead that starts no sequence is left for the validity check.
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

}  // namespace

std::string ReplyDecoder::decode(std::string_view block) {
  std::string bytes = pending_ + std::string(block);
  const std::size_t cut = incomplete_tail(bytes);
  pending_ = bytes.substr(cut);
  bytes.resize(cut);
  if (find_invalid_utf8(bytes) != std::string::npos) throw HyperDeckError("The reply is not UTF-8 text");
  return bytes;
}

void ReplyDecoder::finish() const {
  if (!pending_.empty()) throw HyperDeckError("The reply ends inside a UTF-8 character");
}

// Counts each byte that is not a continuation byte, that is, one per lead byte.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace tamsel
