// The order of constraint names: their bytes, unsigned, a prefix first (std::string's own
// order), read eight bytes at a time. The names of a loop's rows share their first bytes
// ("pair1000" of "pair10001" and "pair10002"), and the map compares a new name with a few of
// its neighbours: a call to memcmp for each comparison costs more than the comparison itself.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace bq::model {

// How many first bytes `a` and `b` share, read eight at a time.
[[gnu::always_inline]] inline std::size_t shared_start(std::string_view a,
                                                       std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t k = 0;
  for (; k + 8 <= common; k += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + k, 8);
    std::memcpy(&y, b.data() + k, 8);
    if (x == y) continue;
    // The first byte in the low bits on a little-endian machine, the high ones otherwise.
    const std::uint64_t differ = x ^ y;
    if constexpr (std::endian::native == std::endian::little)
      return k + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    else
      return k + static_cast<std::size_t>(std::countl_zero(differ)) / 8;
  }
  while (k < common && a[k] == b[k]) ++k;
  return k;
}

// Negative, zero or positive as `a` sorts before, with or after `b`. Always inlined: the map and
// the walk among a name's neighbours compare a few names a row, and a call costs as much as a
// comparison of two short names.
[[gnu::always_inline]] inline int constraint_name_order(std::string_view a,
                                                        std::string_view b) noexcept {
  const std::size_t k = shared_start(a, b);
  if (k < a.size() && k < b.size())
    return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]) ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

struct ConstraintNameLess {
  [[gnu::always_inline]] bool operator()(std::string_view a, std::string_view b) const noexcept {
    return constraint_name_order(a, b) < 0;
  }
};

}  // namespace bq::model
