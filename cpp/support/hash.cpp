/*
 * Chains mix64 over a string's eight-byte words and then its tail, so the order of words counts.
 */
#include "support/hash.h"

#include <cstring>

namespace bq::support {

std::uint64_t hash_bytes(std::string_view bytes) {
  std::uint64_t h = 0x243F6A8885A308D3u ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = mix64(h ^ word) + 0x9E3779B97F4A7C15u;
  }
  // Zeroed because at most 7 bytes are copied over it: 11 bytes leave 3.
  std::uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  return mix64(h ^ tail ^ (static_cast<std::uint64_t>(bytes.size() - i) << 59));
}

}  // namespace bq::support
