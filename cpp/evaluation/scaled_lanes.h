// Coefficients multiplied by runs of factors in turn, a block of them at a time: the loops the
// scaled term maps (scaled_groups.h, scaled_record_sum.h) spend their time in. Each coefficient
// takes its factors in order, one rounding after another, so that its bits are those of scaling
// it level by level; only the order across coefficients changes, which changes no bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bq::evaluation::detail {

// Scalings made per load and store of a coefficient.
inline constexpr std::uint32_t kScalingsAtOnce = 8;

// `count` coefficients each multiplied by `factors[0]`, .. `factors[steps - 1]` in turn (steps
// up to kScalingsAtOnce).
void multiply_in_turn(double* values, std::size_t count, const double* factors,
                      std::uint32_t steps);

// Coefficient `j` multiplied by `factors[from[j]]`, .. the last factor in turn (`from` ascending,
// up to `factors.size()`), polling for a stop on a long run; false when a coefficient ends 0 or
// not finite (a product that is one stays one, the factors being finite and not 0).
bool multiply_from_each_place(double* values, const std::uint32_t* from, std::size_t count,
                              std::span<const double> factors);

}  // namespace bq::evaluation::detail
