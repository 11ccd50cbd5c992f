// Hashing helpers for the containers: a strong 64-bit mixer and a combiner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bq::support {

// Scrambles all 64 bits (the SplitMix64 finaliser): nearby inputs give unrelated outputs,
// so weak hashes (small integers, pointers) spread over a power-of-two table.
constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// Folds `value` into `seed`; the order of folding matters, as it should for sequences.
constexpr std::size_t hash_combine(std::size_t seed, std::size_t value) {
  return static_cast<std::size_t>(mix64(seed + 0x9E3779B97F4A7C15u + mix64(value)));
}

// A hash of a byte string, stable within one build.
std::uint64_t hash_bytes(std::string_view bytes);

}  // namespace bq::support
