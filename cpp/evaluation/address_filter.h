// A 256-bit filter of addresses: whether an address may be in a small set, answered in a few
// instructions, before a search of the set itself. A cell the rows of a loop share (a
// subscript built once in Python and written in several rows) is checked against the cells
// of the kept body for each row it is met in: nearly always none of them, which the filter
// says without the search. An address it holds is always answered "maybe".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bq::evaluation {

class AddressFilter {
 public:
  void clear() { bits_ = {}; }
  void add(const void* address) {
    const std::size_t bit = bit_of(address);
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  // False only when the address was not added since the last clear.
  [[gnu::always_inline]] bool may_hold(const void* address) const {
    const std::size_t bit = bit_of(address);
    return ((bits_[bit / 64] >> (bit % 64)) & 1) != 0;
  }

 private:
  [[gnu::always_inline]] static std::size_t bit_of(const void* address) {
    const auto x = reinterpret_cast<std::uintptr_t>(address);
    return static_cast<std::size_t>(((x >> 4) * 0x9E3779B97F4A7C15ULL) >> 56);  // top 8 bits
  }

  std::array<std::uint64_t, 4> bits_{};
};

}  // namespace bq::evaluation
