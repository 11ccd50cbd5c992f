// Counts that may pass 2^64 (sizes a model declares, multiplied out) and are only compared with
// a bound: past it, they stay at the largest count, which no bound admits.
#pragma once

#include <cstdint>

namespace bq::support {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a + b < a ? UINT64_MAX : a + b;
}

constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace bq::support
