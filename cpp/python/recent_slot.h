// The slot of an entry of the lists of values made last (recent_literals.h, recent_subscripts.h):
// the top bits of a multiplicative round over the entry's value and the address of a cell it is
// known by. The consecutive values a site writes spread over the slots, and the cell moves the
// start; a float's bits vary only at the top (0.5, 0.75 and 1.0 end in 51 zero bits), which the
// top bits of the product keep apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bq::python {

template <int kSlotBits>
std::size_t recent_slot(std::uint64_t value, std::uintptr_t cell) {
  constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15u;
  constexpr std::uint64_t kCellMix = 0xC2B2AE3D27D4EB4Fu;
  return static_cast<std::size_t>(((value + (cell >> 4) * kCellMix) * kGolden) >> (64 - kSlotBits));
}

}  // namespace bq::python
