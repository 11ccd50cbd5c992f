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

uint64_t hash_values(const Val* v, size_t n);

}  // namespace eqsat
