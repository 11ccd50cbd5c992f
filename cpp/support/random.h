// Seedable pseudo-random generators, bit-exact with the published SplitMix64 and
// xoshiro256** algorithms, so that a given seed always reproduces the same draws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bq::support {

// SplitMix64: a 64-bit counter advanced by the golden-ratio increment, each output mixed.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();

 private:
  std::uint64_t state_;
};

class Xoshiro256StarStar {
 public:
  using State = std::array<std::uint64_t, 4>;

  // Precondition: not all words zero (the generator would then only yield zeros).
  explicit Xoshiro256StarStar(const State& state);

  // The state filled by four SplitMix64 outputs from `seed`.
  static Xoshiro256StarStar from_seed(std::uint64_t seed);
  // Four little-endian words; an all-zero seed is replaced by from_seed(0).
  static Xoshiro256StarStar from_seed_bytes(std::span<const std::byte, 32> bytes);
  // Seeded from 32 bytes of operating-system entropy; throws InternalError when the
  // operating system cannot supply them.
  static Xoshiro256StarStar from_entropy();

  // Inline: generation draws a million of these in one loop.
  std::uint64_t next64() {
    auto& s = state_;
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }
  // The upper 32 bits of one next64().
  std::uint32_t next32() { return static_cast<std::uint32_t>(next64() >> 32); }

  const State& state() const { return state_; }

 private:
  static constexpr std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  State state_;
};

// Fills `out` from the operating system's entropy source; throws InternalError on failure.
void fill_from_os_entropy(std::span<std::byte> out);

}  // namespace bq::support
