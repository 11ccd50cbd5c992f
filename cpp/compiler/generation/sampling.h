// Every random number of random instance generation: integer draws within bounds, real draws
// within value ranges whose ends are included, excluded or absent, naturals and sizes within
// their ranges, and k distinct indices out of n. The procedures and the order of their draws
// are fixed exactly, so that a seed reproduces its data bit for bit; the arithmetic lives in
// sampling.cpp, built without floating-point contraction so that every formula rounds as
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/generation/hints.h"
#include "support/random.h"

namespace bq::compiler {

using RandomGenerator = support::Xoshiro256StarStar;

// A uniform integer in [lo, hi] (lo <= hi, else an internal error). The method follows `hi`
// alone: with 32-bit draws when hi fits in 32 bits, otherwise with 64-bit draws. A draw is
// consumed even when the range covers every value.
std::uint64_t uniform_u64_inclusive(RandomGenerator& g, std::uint64_t lo, std::uint64_t hi);
// The same with 64-bit draws whatever the bounds.
std::uint64_t uniform_u64_inclusive_wide(RandomGenerator& g, std::uint64_t lo, std::uint64_t hi);
// `count` draws of uniform_u64_inclusive (or, when `wide`, of uniform_u64_inclusive_wide) in
// order, the method chosen once for the run.
void fill_uniform_u64(RandomGenerator& g, std::uint64_t lo, std::uint64_t hi, bool wide,
                      std::uint64_t* out, std::size_t count);

// Whether the range holds no real number to draw: an inverted or NaN pair of bounded ends
// where an end is excluded, an inverted included pair, or an absent start with an excluded
// end beyond the largest finite double. Absent ends otherwise never empty a range.
bool real_range_is_empty(const model::ValueRange& range);

// One real number within the range, from one 64-bit draw. An empty range is an internal
// error ("cannot sample empty range"): callers test real_range_is_empty first. Infinite ends
// give infinities or NaN; NaN ends give NaN.
double sample_uniform_in_range(RandomGenerator& g, const model::ValueRange& range);

// Runs of draws written as 64-bit payloads (the bits of each double or integer, the form of a
// compact number buffer). `count` draws of sample_uniform_in_range in order, stopping after the
// first NaN; returns how many were written before that NaN (all of them when none is NaN).
std::size_t fill_uniform_reals(RandomGenerator& g, const model::ValueRange& range,
                               std::uint64_t* payloads, std::size_t count);
// `count` draws of sample_uniform_in_range, each truncated by truncate_to_integer.
void fill_truncated_integers(RandomGenerator& g, const model::ValueRange& range,
                             std::uint64_t* payloads, std::size_t count);
// Toward zero, saturating at the limits of a 64-bit integer; NaN gives 0.
std::int64_t truncate_to_integer(double value);

// The whole numbers from 0 to 2^64 a value range holds, as drawable inclusive limits: the lower
// limit is the smallest whole number the start admits (0 at least), the upper the largest the
// end admits; 2^64 itself is drawn as the largest 64-bit value. Nothing when the range holds
// none of them (a NaN end holds none).
struct NaturalLimits {
  std::uint64_t lo = 0, hi = 0;
};
std::optional<NaturalLimits> natural_limits(const model::ValueRange& range);
// The same, lowered to 2^63 - 1: the naturals a 64-bit signed integer holds.
std::optional<NaturalLimits> signed_natural_limits(const model::ValueRange& range);
// True when the range holds no whole number from 0 to 2^64.
bool generation_float_bounds(const model::ValueRange& range);

// The sizes a size range holds, as inclusive limits; nothing when it holds none.
struct SizeLimits {
  std::uint64_t lo = 0, hi = 0;
};
std::optional<SizeLimits> size_limits(const model::SizeRange& range);
// A size drawn from the range (1 to 5 without one); nothing, without a draw, when the range
// is empty.
std::optional<std::uint64_t> sample_size_in_range(RandomGenerator& g,
                                                  const std::optional<model::SizeRange>& range);

// `k` distinct indices below `n` (k <= n), uniformly, in a random order.
std::vector<std::uint64_t> sample_indices(RandomGenerator& g, std::uint64_t n, std::uint64_t k);

}  // namespace bq::compiler
