#pragma once
// The value representation shared by the engine's parts: 64-bit values, the built-in sorts and
// the hash of a tuple of values.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "eqsat/egraph.h"

namespace eqsat {

using Val = uint64_t;
inline constexpr SortId kNoSort = UINT32_MAX;
inline constexpr SortId kI64 = 0, kF64 = 1, kString = 2, kBool = 3, kUnit = 4;

template <class T>
using Res = std::expected<T, Error>;

// A multiply-xorshift mix per value and a final avalanche: cheap for the short tuples of
// table rows, with well-mixed low bits for the power-of-two tables that mask them.
inline uint64_t hash_values(const Val* v, size_t n) {
  uint64_t h = 0x243f6a8885a308d3ull ^ n;
  for (size_t i = 0; i < n; ++i) {
    h = (h ^ v[i]) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 32;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}

}  // namespace eqsat
