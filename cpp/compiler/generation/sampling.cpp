// Built with -ffp-contract=off and without fast-math (cpp/CMakeLists.txt): `a + w * u` and
// `a * (1 - t) + b * t` must round as written, and the index-selection thresholds are 32-bit
// float arithmetic.
#include "compiler/generation/sampling.h"

#include <bit>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "support/internal_error.h"

namespace bq::compiler {
namespace {

using model::BoundKind;
using Wide = unsigned __int128;
using SignedWide = __int128;

// Takes the place of an absent end in RealDraw, negated for an absent start.
constexpr double kMaxFinite = std::numeric_limits<double>::max();
constexpr std::uint64_t kU32Max = 0xFFFFFFFF;
constexpr Wide kTwoTo64 = Wide(1) << 64;

// Unit reals from one 64-bit draw.
double unit_closed_open_52(std::uint64_t x) {  // [0, 1)
  // The top 52 bits become the mantissa of a double in [1, 2), from which 1 is taken: x = 2^63
  // gives 1.5 - 1.0 = 0.5.
  return std::bit_cast<double>((x >> 12) | 0x3FF0000000000000) - 1.0;
}
double unit_closed_open_53(std::uint64_t x) {  // [0, 1)
  // Keeps 53 bits, so the results are whole multiples of 2^-53, half the step of the 52-bit form.
  return static_cast<double>(x >> 11) * 0x1p-53;
}
double unit_open_closed_53(std::uint64_t x) {  // (0, 1]
  // Adding 1 moves the interval up one step: x = 0 gives 2^-53, and an x of all ones gives exactly
  // 1.
  return static_cast<double>((x >> 11) + 1) * 0x1p-53;
}
double unit_open_52(std::uint64_t x) {  // (0, 1)
  // Subtracting slightly less than 1 lifts the result by 2^-53, so the smallest is 2^-53 and the
  // largest 1 - 2^-53.
  return std::bit_cast<double>((x >> 12) | 0x3FF0000000000000) - (1.0 - 0x1p-53);
}

// Scales a 32-bit word by the width of the range and takes the high half of the product. For [1,
// 5] the width is 5; y = 2^31 gives a product of 2.5 * 2^32, high half 2, result 3.
std::uint32_t uniform_32(RandomGenerator& g, std::uint32_t lo, std::uint32_t hi) {
  // For the full 32-bit range the width wraps to 0, and the word drawn is then already the answer.
  const std::uint32_t r = hi - lo + 1;
  const std::uint32_t y = g.next32();
  if (r == 0) return y;
  const std::uint64_t m = static_cast<std::uint64_t>(y) * r;
  std::uint32_t result = static_cast<std::uint32_t>(m >> 32);
  const std::uint32_t low = static_cast<std::uint32_t>(m);
  // A second word is drawn only when its carry could raise the result. Its scaled high half is at
  // most r - 1, so low must exceed 2^32 - r: with r = 5, low = 2^32 - 4 carries only if that half
  // is 4.
  if (low > static_cast<std::uint32_t>(0u - r)) {
    const std::uint64_t high2 = (static_cast<std::uint64_t>(g.next32()) * r) >> 32;
    if (static_cast<std::uint64_t>(low) + high2 > kU32Max) ++result;
  }
  return lo + result;
}

// The same method as uniform_32 with 64-bit words and 128-bit products. It takes different words
// from the generator, so swapping one for the other changes the data of a seed.
std::uint64_t uniform_64(RandomGenerator& g, std::uint64_t lo, std::uint64_t hi) {
  const std::uint64_t r = hi - lo + 1;
  const std::uint64_t x = g.next64();
  if (r == 0) return x;
  const Wide m = static_cast<Wide>(x) * r;
  std::uint64_t result = static_cast<std::uint64_t>(m >> 64);
  const std::uint64_t low = static_cast<std::uint64_t>(m);
  if (low > 0 - r) {
    const Wide high2 = (static_cast<Wide>(g.next64()) * r) >> 64;
    // The sum is formed in 128 bits because in 64 it would wrap and hide the carry.
    if (static_cast<Wide>(low) + high2 >= kTwoTo64) ++result;
  }
  return lo + result;
}

// Reversed bounds would not fail by themselves: lo = 5 and hi = 4 give a width of 0, which the
// draws read as the full range.
void check_ordered(std::uint64_t lo, std::uint64_t hi) {
  support::check_invariant(lo <= hi, "a uniform integer drawn from reversed bounds");
}

// The formula of one value range, chosen once for a run of draws.
struct RealDraw {
  enum class Form : std::uint8_t { Shift, Blend, Lerp53, Lerp52, ShiftDown, BlendDown, Unit };
  Form form = Form::Unit;
  double a = 0, b = 0, w = 0;

  explicit RealDraw(const model::ValueRange& range) {
    // The forms below assume a non-empty range and do not test for one again.
    support::check_invariant(!real_range_is_empty(range), "cannot sample empty range");
    const auto& [start, end] = range;
    switch (start.kind) {
      case BoundKind::Included:
        a = start.value;
        b = end.is_unbounded() ? kMaxFinite : end.value;
        w = b - a;
        // Shift needs a finite width below the largest double. From -1e308 to 1e308 the width
        // overflows to infinity, and from 0 with no end it equals the largest double, so both use
        // Blend.
        form = std::isfinite(w) && w < kMaxFinite ? Form::Shift : Form::Blend;
        return;
      case BoundKind::Excluded:
        a = start.value;
        b = end.is_unbounded() ? kMaxFinite : end.value;
        // With an excluded end the weight stays below 1; otherwise it can reach 1, where the
        // formula yields b itself.
        form = end.kind == BoundKind::Excluded ? Form::Lerp52 : Form::Lerp53;
        return;
      case BoundKind::Unbounded:
        if (end.is_unbounded()) {
          form = Form::Unit;
          return;
        }
        b = end.value;
        // The width measured from the lowest finite double. An end of 10 is lost in rounding and
        // leaves the largest double, which selects BlendDown; -1e300 leaves a smaller width and
        // selects ShiftDown.
        w = b + kMaxFinite;
        form = std::isfinite(w) && w < kMaxFinite ? Form::ShiftDown : Form::BlendDown;
        return;
    }
  }

  // Calls `run(formula)` with the formula of this range as a function of one 64-bit draw, so
  // that a loop in `run` is compiled once per form with no branch on the form inside it.
  template <class Run>
  auto with_formula(Run&& run) const {
    // Each formula captures copies of the numbers it needs, so it does not refer back to this
    // object.
    switch (form) {
      case Form::Shift:
        return run([a = a, w = w](std::uint64_t x) { return a + w * unit_closed_open_52(x); });
      case Form::Blend:
        return run([a = a, b = b](std::uint64_t x) {
          const double u = unit_closed_open_52(x);
          // Weighting the two ends separately avoids computing b - a, which may overflow here.
          return b * u + a * (1.0 - u);
        });
      case Form::Lerp53:
        return run([a = a, b = b](std::uint64_t x) {
          const double t = unit_open_closed_53(x);
          return a * (1.0 - t) + b * t;
        });
      case Form::Lerp52:
        return run([a = a, b = b](std::uint64_t x) {
          const double t = unit_open_52(x);
          return a * (1.0 - t) + b * t;
        });
      case Form::ShiftDown:
        return run([w = w](std::uint64_t x) { return w * unit_closed_open_52(x) - kMaxFinite; });
      case Form::BlendDown:
        return run([b = b](std::uint64_t x) {
          const double u = unit_closed_open_52(x);
          return b * u + (-kMaxFinite) * (1.0 - u);
        });
      case Form::Unit:
        break;
    }
    return run([](std::uint64_t x) { return unit_closed_open_53(x); });
  }
};

// A finite or infinite end clamped into [-2, 2^65], where every double is a whole number or
// lies between two that an __int128 holds exactly.
double clamp_end(double v) { return std::fmin(std::fmax(v, -2.0), 0x1p65); }

// The smallest whole number the start admits, at least 0 (may exceed 2^64).
Wide natural_lower_limit(const model::RangeBound<double>& start) {
  if (start.is_unbounded()) return 0;
  const double a = clamp_end(start.value);
  // Included 2.5 gives ceil = 3; excluded 3 gives floor + 1 = 4. The signed type is needed because
  // a negative start gives a negative limit, raised to 0 below.
  const SignedWide limit = start.kind == BoundKind::Included
                               ? static_cast<SignedWide>(std::ceil(a))
                               : static_cast<SignedWide>(std::floor(a)) + 1;
  return limit < 0 ? 0 : static_cast<Wide>(limit);
}

// The largest whole number the end admits, at most 2^64; nothing below 0.
std::optional<Wide> natural_upper_limit(const model::RangeBound<double>& end) {
  if (end.is_unbounded()) return kTwoTo64;
  const double b = clamp_end(end.value);
  // Excluded 5 gives 4 and excluded 5.5 gives 5. An excluded end of 0 gives -1, so no natural is
  // left.
  const SignedWide limit = end.kind == BoundKind::Included
                               ? static_cast<SignedWide>(std::floor(b))
                               : static_cast<SignedWide>(std::ceil(b)) - 1;
  if (limit < 0) return std::nullopt;
  return std::min(static_cast<Wide>(limit), kTwoTo64);
}

// Must run before the limits are computed: fmax ignores a NaN operand, so clamp_end would turn NaN
// into -2 and a NaN start would pass as 0.
bool has_nan_end(const model::ValueRange& range) {
  return (!range.start.is_unbounded() && std::isnan(range.start.value)) ||
         (!range.end.is_unbounded() && std::isnan(range.end.value));
}

// The range's naturals with the upper limit lowered to `ceiling` (at most 2^64).
std::optional<NaturalLimits> natural_limits_below(const model::ValueRange& range, Wide ceiling) {
  if (has_nan_end(range)) return std::nullopt;
  const Wide lower = natural_lower_limit(range.start);
  const std::optional<Wide> upper = natural_upper_limit(range.end);
  if (!upper) return std::nullopt;
  const Wide top = std::min(*upper, ceiling);
  // The comparison uses the unreduced limits. A range starting at 2^64 is kept under a ceiling of
  // 2^64 and becomes the single value 2^64 - 1, but is empty under a ceiling of 2^63 - 1.
  if (lower > top) return std::nullopt;
  const Wide drawable = kTwoTo64 - 1;
  return NaturalLimits{static_cast<std::uint64_t>(std::min(lower, drawable)),
                       static_cast<std::uint64_t>(std::min(top, drawable))};
}

// Draws indices until k different ones are found, so k must not exceed n or the loop would not
// end; n must not be 0.
std::vector<std::uint64_t> rejection_32(RandomGenerator& g, std::uint32_t n, std::uint32_t k) {
  // This is 2^32 mod n, the number of words to reject so that each index is equally likely. For n
  // = 10 it is 6, and 2^32 - 6 is a multiple of 10.
  const std::uint32_t thresh = (0u - n) % n;
  std::unordered_set<std::uint32_t> chosen;
  chosen.reserve(k);
  std::vector<std::uint64_t> out;
  out.reserve(k);
  while (out.size() < k) {
    const std::uint64_t m = static_cast<std::uint64_t>(g.next32()) * n;
    if (static_cast<std::uint32_t>(m) < thresh) continue;
    const auto candidate = static_cast<std::uint32_t>(m >> 32);
    // The set detects repeats while the vector keeps the order of first appearance.
    if (chosen.insert(candidate).second) out.push_back(candidate);
  }
  return out;
}

// The same as rejection_32 with 64-bit words, for n beyond 32 bits.
std::vector<std::uint64_t> rejection_64(RandomGenerator& g, std::uint64_t n, std::uint64_t k) {
  const std::uint64_t thresh = (0 - n) % n;
  std::unordered_set<std::uint64_t> chosen;
  chosen.reserve(k);
  std::vector<std::uint64_t> out;
  out.reserve(k);
  while (out.size() < k) {
    const Wide m = static_cast<Wide>(g.next64()) * n;
    if (static_cast<std::uint64_t>(m) < thresh) continue;
    const auto candidate = static_cast<std::uint64_t>(m >> 64);
    if (chosen.insert(candidate).second) out.push_back(candidate);
  }
  return out;
}

// Floyd's method: only for k below 163, so the list scan stays short.
std::vector<std::uint64_t> floyd(RandomGenerator& g, std::uint32_t n, std::uint32_t k) {
  std::vector<std::uint64_t> out;
  out.reserve(k);
  // Makes k draws. For n = 5 and k = 3, t runs over 2, 3, 4; draws of 1, 1, 0 give [1], then [3,
  // 1], then [3, 1, 0].
  for (std::uint64_t t = n - k; t < n; ++t) {
    const std::uint32_t v = uniform_32(g, 0, static_cast<std::uint32_t>(t));
    for (std::uint64_t& entry : out) {
      if (entry == v) {
        // On a repeat the earlier entry becomes t, which is larger than anything stored so far,
        // and v is appended, so the entries stay distinct.
        entry = t;
        break;
      }
    }
    out.push_back(v);
  }
  return out;
}

std::vector<std::uint64_t> partial_shuffle(RandomGenerator& g, std::uint32_t n, std::uint32_t k) {
  std::vector<std::uint32_t> all(n);
  for (std::uint32_t i = 0; i < n; ++i) all[i] = i;
  // Position i swaps with itself or a later one, so the first k places are final after k draws.
  // The table takes memory for n entries however small k is.
  for (std::uint32_t i = 0; i < k; ++i) std::swap(all[i], all[uniform_32(g, i, n - 1)]);
  return std::vector<std::uint64_t>(all.begin(), all.begin() + k);
}

}  // namespace

std::uint64_t uniform_u64_inclusive(RandomGenerator& g, std::uint64_t lo, std::uint64_t hi) {
  check_ordered(lo, hi);
  // Since lo <= hi, a hi that fits in 32 bits means lo fits too, and neither cast loses bits.
  if (hi <= kU32Max)
    return uniform_32(g, static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi));
  return uniform_64(g, lo, hi);
}

std::uint64_t uniform_u64_inclusive_wide(RandomGenerator& g, std::uint64_t lo, std::uint64_t hi) {
  check_ordered(lo, hi);
  return uniform_64(g, lo, hi);
}

void fill_uniform_u64(RandomGenerator& g, std::uint64_t lo, std::uint64_t hi, bool wide,
                      std::uint64_t* out, std::size_t count) {
  check_ordered(lo, hi);
  // This must match the choice in uniform_u64_inclusive, or a filled run would differ from the
  // same draws made one by one.
  if (wide || hi > kU32Max) {
    for (std::size_t i = 0; i < count; ++i) out[i] = uniform_64(g, lo, hi);
    return;
  }
  const auto lo32 = static_cast<std::uint32_t>(lo), hi32 = static_cast<std::uint32_t>(hi);
  for (std::size_t i = 0; i < count; ++i) out[i] = uniform_32(g, lo32, hi32);
}

bool real_range_is_empty(const model::ValueRange& range) {
  const auto& [start, end] = range;
  // For an absent start, a bounded end is empty here only when it is excluded positive infinity;
  // NaN compares false and is not empty.
  if (start.is_unbounded()) return end.kind == BoundKind::Excluded && end.value > kMaxFinite;
  if (end.is_unbounded()) return false;
  if (start.kind == BoundKind::Included && end.kind == BoundKind::Included)
    return end.value < start.value;
  // Written as a negation so that a NaN end makes the range empty. Equal ends are empty too once
  // one is excluded: [3, 3) holds nothing, [3, 3] holds 3.
  return !(start.value < end.value);
}

double sample_uniform_in_range(RandomGenerator& g, const model::ValueRange& range) {
  return RealDraw(range).with_formula([&](auto formula) { return formula(g.next64()); });
}

std::size_t fill_uniform_reals(RandomGenerator& g, const model::ValueRange& range,
                               std::uint64_t* payloads, std::size_t count) {
  return RealDraw(range).with_formula([&](auto formula) {
    for (std::size_t i = 0; i < count; ++i) {
      const double v = formula(g.next64());
      // The draw that gave NaN is already consumed, and its slot and those after it stay
      // unwritten.
      if (std::isnan(v)) return i;
      payloads[i] = std::bit_cast<std::uint64_t>(v);
    }
    return count;
  });
}

std::int64_t truncate_to_integer(double value) {
  if (std::isnan(value)) return 0;
  // The limits are tested before the cast because converting a double outside the 64-bit range is
  // undefined behaviour.
  if (value <= -0x1p63) return std::numeric_limits<std::int64_t>::min();
  if (value >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(value);
}

void fill_truncated_integers(RandomGenerator& g, const model::ValueRange& range,
                             std::uint64_t* payloads, std::size_t count) {
  RealDraw(range).with_formula([&](auto formula) {
    // Unlike fill_uniform_reals, a NaN does not end the run; it is written as 0.
    for (std::size_t i = 0; i < count; ++i)
      payloads[i] = std::bit_cast<std::uint64_t>(truncate_to_integer(formula(g.next64())));
    return 0;
  });
}

std::optional<NaturalLimits> natural_limits(const model::ValueRange& range) {
  return natural_limits_below(range, kTwoTo64);
}

std::optional<NaturalLimits> signed_natural_limits(const model::ValueRange& range) {
  return natural_limits_below(range, Wide(std::numeric_limits<std::int64_t>::max()));
}

bool generation_float_bounds(const model::ValueRange& range) {
  return !natural_limits(range).has_value();
}

std::optional<SizeLimits> size_limits(const model::SizeRange& range) {
  const auto& [start, end] = range;
  // With 128 bits, an excluded start at 2^64 - 1 becomes 2^64, above any upper limit, instead of
  // wrapping to 0.
  Wide lower = 0, upper = kTwoTo64 - 1;
  if (start.kind == BoundKind::Included) lower = start.value;
  if (start.kind == BoundKind::Excluded) lower = Wide(start.value) + 1;
  if (end.kind == BoundKind::Included) upper = end.value;
  if (end.kind == BoundKind::Excluded) {
    // Nothing lies below an excluded 0, and subtracting 1 from it would wrap to the largest value.
    if (end.value == 0) return std::nullopt;
    upper = end.value - 1;
  }
  if (lower > upper) return std::nullopt;
  return SizeLimits{static_cast<std::uint64_t>(lower), static_cast<std::uint64_t>(upper)};
}

std::optional<std::uint64_t> sample_size_in_range(RandomGenerator& g,
                                                  const std::optional<model::SizeRange>& range) {
  if (!range) return uniform_u64_inclusive(g, 1, 5);
  const std::optional<SizeLimits> limits = size_limits(*range);
  if (!limits) return std::nullopt;
  return uniform_u64_inclusive(g, limits->lo, limits->hi);
}

std::vector<std::uint64_t> sample_indices(RandomGenerator& g, std::uint64_t n, std::uint64_t k) {
  support::check_invariant(k <= n, "more indices asked for than there are");
  // Returning here consumes no draw and keeps n = 0 away from the remainder in the rejection
  // methods.
  if (k == 0) return {};
  if (n > kU32Max) return rejection_64(g, n, k);
  const auto n32 = static_cast<std::uint32_t>(n);
  const auto k32 = static_cast<std::uint32_t>(k);
  const float n_f = static_cast<float>(n32), k_f = static_cast<float>(k32);
  // From n = 500000 on, the second entry of each constant table applies.
  const int j = n32 >= 500000 ? 1 : 0;
  if (k32 < 163) {
    constexpr float kSlope[2] = {1.6f, 8.0f / 45.0f};
    constexpr float kOffset[2] = {10.0f, 70.0f / 9.0f};
    const float slope_k = kSlope[j] * k_f;
    // For k = 20 and n = 400 the threshold is (10 + 1.6 * 20) * 20 = 840, so the shuffle is used;
    // n = 1000 goes to floyd, as does a k of 11 or less.
    if (k32 > 11 && n_f < (kOffset[j] + slope_k) * k_f) return partial_shuffle(g, n32, k32);
    return floyd(g, n32, k32);
  }
  constexpr float kRatio[2] = {270.0f, 330.0f / 9.0f};
  // For k = 200 the threshold is 270 * 200 = 54000: n = 50000 is shuffled, n = 100000 uses
  // rejection. Moving a threshold changes the indices a seed gives.
  if (n_f < kRatio[j] * k_f) return partial_shuffle(g, n32, k32);
  return rejection_32(g, n32, k32);
}

}  // namespace bq::compiler
