/*
 * Expands a seed of 64 bits, 32 bytes or operating-system entropy into the four state words of the
 * generator. The entropy path goes through the byte path, so both share its handling of an
 * all-zero seed, and each factory ends in the checking constructor.
 */
#include "support/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/internal_error.h"

namespace bq::support {
std::uint64_t SplitMix64::next() {
  state_ += 0x9E3779B97F4A7C15u;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

Xoshiro256StarStar::Xoshiro256StarStar(const State& state) : state_(state) {
  check_invariant(state[0] | state[1] | state[2] | state[3],
                  "xoshiro256** seeded with an all-zero state");
}

Xoshiro256StarStar Xoshiro256StarStar::from_seed(std::uint64_t seed) {
  SplitMix64 mix(seed);
  State state;
  // Successive counter values differ and the mixing is one-to-one, so at most one word is zero and
  // the constructor's check holds.
  for (auto& word : state) word = mix.next();
  return Xoshiro256StarStar(state);
}

Xoshiro256StarStar Xoshiro256StarStar::from_seed_bytes(std::span<const std::byte, 32> bytes) {
  State state{};
  for (std::size_t word = 0; word < 4; ++word)
    for (std::size_t b = 0; b < 8; ++b)
      state[word] |= std::to_integer<std::uint64_t>(bytes[word * 8 + b]) << (8 * b);
  // Zero bytes would fail the constructor's check.
  if ((state[0] | state[1] | state[2] | state[3]) == 0) return from_seed(0);
  return Xoshiro256StarStar(state);
}

Xoshiro256StarStar Xoshiro256StarStar::from_entropy() {
  std::array<std::byte, 32> bytes;
  fill_from_os_entropy(bytes);
  return from_seed_bytes(bytes);
}

void fill_from_os_entropy(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // A signal interrupted the call before any byte came; what is already filled stays.
      if (errno == EINTR) continue;
      throw_internal_error(std::string("could not read entropy from the operating system: ") +
                           std::strerror(errno));
    }
    // getrandom may return fewer bytes than asked, so the loop continues after them.
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace bq::support
