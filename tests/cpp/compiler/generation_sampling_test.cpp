// The draws of random instance generation: the reference sequence of a seed, the integer
// methods and their range ends, natural and size limits, real draws and index selection.
#include "compiler/generation/sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include "support/internal_error.h"

namespace bq::compiler {
namespace {

using model::SizeRange;
using model::ValueRange;
using SB = model::RangeBound<std::uint64_t>;
using VB = model::RangeBound<double>;
// This is the top of the 64-bit range. It is also what the limit functions return as the upper end
// when a range has none.
constexpr std::uint64_t kLargestDraw = std::numeric_limits<std::uint64_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so a result that may be NaN has to be checked with isnan or by
// its bits, not with EXPECT_EQ.
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Generators built from one seed yield the same draws. Several tests rely on this: one generator
// goes through the method under test, a second makes the expected raw draws, and equal state()
// values then prove that both consumed the same amount.
RandomGenerator seeded(std::uint64_t seed = 7) { return RandomGenerator::from_seed(seed); }

TEST(GenerationSampling, SeedOneTwoThreeReferenceSequence) {
  // One generator serves the integer draw and the eleven real draws after it, so an added, dropped
  // or reordered draw shifts each value that follows.
  RandomGenerator g = seeded(123);
  // The range [10, 20) holds the whole numbers 10 to 19, so the draw below runs from lo = 10 to hi
  // = 19.
  const auto n = natural_limits({VB::included(10), VB::excluded(20)});
  ASSERT_TRUE(n);
  EXPECT_EQ(uniform_u64_inclusive(g, n->lo, n->hi), 11u);
  const double expected[] = {0.9391445850004434,  -0.06511935276658232, -0.7460324048682914,
                             -0.3244370577929385, 0.9998145067841699,   -0.24407534521565966,
                             0.31329468992315457, 0.5220645290926087,   -0.12919360384851108,
                             0.30443086831711375, 0.531258381213684};
  const ValueRange closed{VB::included(-1), VB::included(1)};
  // The comparison is exact on purpose. A change in rounding, even in the last digit, alters what
  // a seed produces and must fail here.
  for (double want : expected) EXPECT_EQ(sample_uniform_in_range(g, closed), want);
}

TEST(GenerationSampling, BulkRealDrawsMatchSingleDraws) {
  // The rows cover both ends closed, both open, a half-open range, an upper end alone and no ends,
  // since the bulk path has to agree with the single path for each form.
  const ValueRange ranges[] = {{VB::included(-1), VB::included(1)},
                               {VB::excluded(2), VB::excluded(3)},
                               {VB::excluded(2), VB::included(3)},
                               {VB::unbounded(), VB::excluded(4)},
                               {VB::unbounded(), VB::unbounded()}};
  for (const ValueRange& range : ranges) {
    RandomGenerator one = seeded(), bulk = seeded();
    // Each slot receives the bit pattern of a double, not a converted integer, which is why the
    // slots are read back with bit_cast.
    std::uint64_t payloads[64];
    ASSERT_EQ(fill_uniform_reals(bulk, range, payloads, 64), 64u);
    std::uint64_t truncated[64];
    // The truncating fill needs a fresh generator. Reusing bulk would continue after its 64 draws
    // and no longer line up with the single draws.
    RandomGenerator bulk_integers = seeded();
    fill_truncated_integers(bulk_integers, range, truncated, 64);
    for (std::size_t i = 0; i < 64; ++i) {
      const double x = sample_uniform_in_range(one, range);
      EXPECT_EQ(std::bit_cast<double>(payloads[i]), x);
      // Signed results travel in unsigned words: -1 is stored as 2^64 - 1, so the cast has to come
      // before the comparison.
      EXPECT_EQ(std::bit_cast<std::int64_t>(truncated[i]), truncate_to_integer(x));
    }
  }
}

// When a range covers the full width of the draw, the raw number is already uniform and has to
// come back unchanged.
TEST(GenerationSampling, FullRangesReturnTheRawDraw) {
  RandomGenerator g = seeded(), raw = seeded();
  // The method follows the upper end alone: 32-bit draws up to 2^32 - 1, else 64-bit ones.
  EXPECT_EQ(uniform_u64_inclusive(g, 0, 0xFFFFFFFF), raw.next32());
  // The number of values here, 2^64, wraps to 0 in 64 bits, so a method that divides or scales by
  // hi - lo + 1 needs a separate path for this range.
  EXPECT_EQ(uniform_u64_inclusive(g, 0, kLargestDraw), raw.next64());
  EXPECT_EQ(uniform_u64_inclusive_wide(g, 0, kLargestDraw), raw.next64());
  // Equal states show that the three calls used exactly one 32-bit and two 64-bit draws, with no
  // extra draw hidden in either method.
  EXPECT_EQ(g.state(), raw.state());
}

TEST(GenerationSampling, IntegerDrawsStayWithinTheirEnds) {
  RandomGenerator g = seeded();
  // The pairs sit at the edges: single values, the top of the 32-bit range, the top of the 64-bit
  // range, and 5 to 0x100000004, which spans 2^32 values but has an upper end too large for 32
  // bits.
  const std::pair<std::uint64_t, std::uint64_t> ranges[] = {{0, 0},
                                                            {4, 4},
                                                            {0, 1},
                                                            {3, 7},
                                                            {0xFFFFFFFE, 0xFFFFFFFF},
                                                            {5, 0x100000004},
                                                            {kLargestDraw - 2, kLargestDraw}};
  for (const auto& [lo, hi] : ranges) {
    std::set<std::uint64_t> seen;
    // With at most five values in the small ranges, 2000 draws make a missed value practically
    // impossible, and the fixed seed makes the outcome repeatable.
    for (int i = 0; i < 2000; ++i) {
      const std::uint64_t x = uniform_u64_inclusive(g, lo, hi);
      ASSERT_GE(x, lo);
      ASSERT_LE(x, hi);
      seen.insert(x);
      const std::uint64_t y = uniform_u64_inclusive_wide(g, lo, hi);
      ASSERT_GE(y, lo);
      ASSERT_LE(y, hi);
    }
    // Only small ranges can be covered in full, so the range of 2^32 values is left out. The set
    // holds draws of the first method alone; the wide one is checked for its ends.
    if (hi - lo < 8) {
      EXPECT_EQ(seen.size(), hi - lo + 1);  // every value turns up
    }
  }
  // Ends in the wrong order break the precondition and throw, where hi - lo would otherwise wrap
  // to a huge span.
  EXPECT_THROW(uniform_u64_inclusive(g, 2, 1), support::InternalError);
}

TEST(GenerationSampling, NaturalLimitsOfValueRanges) {
  // An absent limits value means that the range holds no natural number that can be drawn.
  struct Case {
    ValueRange range;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> limits;
  };
  using P = std::pair<std::uint64_t, std::uint64_t>;
  // Lower ends round up and upper ends round down to whole numbers, and negative lower ends rise
  // to 0. An excluded 2.5 gives 3 and an excluded 4 gives 3, hence {3, 3}. A NaN end gives no
  // limits, and neither does 1e30, which lies beyond 2^64.
  const Case cases[] = {
      {{VB::included(-5), VB::included(5)}, P{0, 5}},
      {{VB::included(0.2), VB::included(0.8)}, std::nullopt},  // no whole number
      {{VB::included(-3), VB::excluded(0)}, std::nullopt},
      {{VB::excluded(2), VB::included(3)}, P{3, 3}},
      {{VB::excluded(2.5), VB::excluded(4)}, P{3, 3}},
      {{VB::included(10), VB::excluded(20)}, P{10, 19}},
      {{VB::unbounded(), VB::unbounded()}, P{0, kLargestDraw}},
      {{VB::included(kNotANumber), VB::unbounded()}, std::nullopt},
      {{VB::unbounded(), VB::included(kNotANumber)}, std::nullopt},
      {{VB::included(-kInfinity), VB::included(kInfinity)}, P{0, kLargestDraw}},
      {{VB::included(1e30), VB::unbounded()}, std::nullopt},
      {{VB::included(0x1p64), VB::included(0x1p64)},
       P{kLargestDraw, kLargestDraw}},  // 2^64 drawn saturated
  };
  for (const Case& c : cases) {
    const auto limits = natural_limits(c.range);
    ASSERT_EQ(limits.has_value(), c.limits.has_value()) << model::value_range_text(c.range);
    if (limits) {
      EXPECT_EQ(P(limits->lo, limits->hi), *c.limits) << model::value_range_text(c.range);
    }
    // The float-bounds answer is the exact complement of having natural limits: true for 0.2 to
    // 0.8, false for -5 to 5.
    EXPECT_EQ(generation_float_bounds(c.range), !c.limits.has_value());
  }
}

TEST(GenerationSampling, SignedNaturalsStopBelowTwoToTheSixtyThree) {
  constexpr std::uint64_t kSignedMax = 0x7FFFFFFFFFFFFFFF;
  auto limits = signed_natural_limits({VB::included(0), VB::unbounded()});
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->hi, kSignedMax);
  // A lower end of 2^63 is already one above the largest signed value, so nothing is left, while
  // the unsigned limits on the next line still exist.
  EXPECT_FALSE(signed_natural_limits({VB::included(0x1p63), VB::unbounded()}));
  EXPECT_TRUE(natural_limits({VB::included(0x1p63), VB::unbounded()}));
  limits = signed_natural_limits({VB::included(3), VB::included(9)});
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->hi, 9u);  // ranges below 2^63 are untouched
}

TEST(GenerationSampling, SizeLimitsWithoutWrapAround) {
  using P = std::pair<std::uint64_t, std::uint64_t>;
  struct Case {
    SizeRange range;
    std::optional<P> limits;
  };
  // Excluded ends move inward by one, so (1, 5) becomes 2 to 4. At the extremes that step would
  // wrap: 0 - 1 would give the largest value and the largest value + 1 would give 0, turning an
  // empty range into a full one.
  const Case cases[] = {
      {{SB::included(3), SB::excluded(3)}, std::nullopt},
      {{SB::included(0), SB::excluded(0)}, std::nullopt},
      {{SB::unbounded(), SB::excluded(0)}, std::nullopt},
      {{SB::excluded(kLargestDraw), SB::unbounded()}, std::nullopt},
      {{SB::included(4), SB::included(4)}, P{4, 4}},
      {{SB::excluded(1), SB::excluded(5)}, P{2, 4}},
      {{SB::unbounded(), SB::unbounded()}, P{0, kLargestDraw}},
  };
  for (const Case& c : cases) {
    const auto limits = size_limits(c.range);
    ASSERT_EQ(limits.has_value(), c.limits.has_value()) << model::size_range_text(c.range);
    if (limits) {
      EXPECT_EQ(P(limits->lo, limits->hi), *c.limits);
    }
  }
}

TEST(GenerationSampling, SizesDrawOnceEvenWhenFixed) {
  RandomGenerator g = seeded(), untouched = seeded();
  EXPECT_EQ(sample_size_in_range(g, SizeRange{SB::included(4), SB::included(4)}), 4u);
  // A fixed size of 4 still advances the generator, and the next64 call below shows the cost is
  // exactly one 64-bit draw. Skipping it would shift all later draws of the seed.
  EXPECT_NE(g.state(), untouched.state());
  untouched.next64();
  EXPECT_EQ(g.state(), untouched.state());
  // An empty range fails without a draw.
  EXPECT_FALSE(sample_size_in_range(g, SizeRange{SB::included(3), SB::excluded(3)}));
  EXPECT_EQ(g.state(), untouched.state());
  for (int i = 0; i < 200; ++i) {
    // Passing no range at all means a size from 1 to 5. That differs from a range with two
    // unbounded ends, whose limits are 0 and the largest 64-bit value.
    const auto n = sample_size_in_range(g, std::nullopt);
    ASSERT_TRUE(n);
    EXPECT_GE(*n, 1u);
    EXPECT_LE(*n, 5u);
  }
}

TEST(GenerationSampling, RealRangesEmptyForTheRealKinds) {
  struct Case {
    ValueRange range;
    bool empty;
  };
  // These rows follow the sampler's own rule, not set reasoning. An unbounded lower end with an
  // excluded infinity counts as empty, yet with an excluded minus infinity it does not, and a NaN
  // lower end is empty only beside the excluded upper end.
  const Case cases[] = {
      {{VB::included(1), VB::included(1)}, false},
      {{VB::included(1), VB::excluded(1)}, true},
      {{VB::excluded(1), VB::included(1)}, true},
      {{VB::included(2), VB::included(1)}, true},
      {{VB::included(kNotANumber), VB::included(1)}, false},  // draws NaN
      {{VB::included(kNotANumber), VB::excluded(1)}, true},
      {{VB::excluded(1), VB::unbounded()}, false},
      {{VB::unbounded(), VB::excluded(kInfinity)}, true},
      {{VB::unbounded(), VB::included(kInfinity)}, false},
      {{VB::unbounded(), VB::excluded(-kInfinity)}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(real_range_is_empty(c.range), c.empty) << model::value_range_text(c.range);
  RandomGenerator g = seeded();
  // Sampling an empty range throws instead of returning a value, so emptiness has to be ruled out
  // before the call.
  EXPECT_THROW(sample_uniform_in_range(g, {VB::included(1), VB::excluded(1)}),
               support::InternalError);
}

TEST(GenerationSampling, RealDrawsRespectTheirEnds) {
  RandomGenerator g = seeded();
  for (int i = 0; i < 5000; ++i) {
    // With no ends given, the draw falls in [0, 1).
    const double unit = sample_uniform_in_range(g, {VB::unbounded(), VB::unbounded()});
    ASSERT_TRUE(unit >= 0 && unit < 1);
    const double open = sample_uniform_in_range(g, {VB::excluded(2), VB::excluded(3)});
    ASSERT_TRUE(open > 2 && open < 3);
    const double half = sample_uniform_in_range(g, {VB::excluded(2), VB::included(3)});
    ASSERT_TRUE(half > 2 && half <= 3);
    // Near 1e300 neighbouring doubles lie about 1e284 apart, so subtracting 1 from the end changes
    // nothing. The draw must still land strictly below it without running off to minus infinity.
    const double below = sample_uniform_in_range(g, {VB::unbounded(), VB::excluded(-1e300)});
    ASSERT_TRUE(below < -1e300 && std::isfinite(below));
  }
  // A range with two infinite ends is not refused: its draw is NaN.
  EXPECT_TRUE(
      std::isnan(sample_uniform_in_range(g, {VB::included(-kInfinity), VB::included(kInfinity)})));
}

TEST(GenerationSampling, TruncationSaturates) {
  // Truncation goes toward zero; rounding down would give -2 here.
  EXPECT_EQ(truncate_to_integer(-1.5), -1);
  EXPECT_EQ(truncate_to_integer(4.99), 4);
  EXPECT_EQ(truncate_to_integer(kNotANumber), 0);
  EXPECT_EQ(truncate_to_integer(kInfinity), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(truncate_to_integer(-1e300), std::numeric_limits<std::int64_t>::min());
  // The value 2^63 is one past the largest signed integer, and a plain cast from it is undefined,
  // so the limit has to be tested before converting.
  EXPECT_EQ(truncate_to_integer(0x1p63), std::numeric_limits<std::int64_t>::max());
}

TEST(GenerationSampling, IndexSelectionGivesDistinctIndicesBelowN) {
  // One case per method: Floyd's, the partial shuffle, rejection with 32-bit and with 64-bit
  // draws, and every index of a small set.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {10, 3}, {20, 15}, {1000000, 200}, {300, 200}, {0x200000000, 50}, {7, 7}, {1, 1}};
  // The size 0x200000000 is 2^33, too large for a 32-bit draw, which is what selects the 64-bit
  // rejection method.
  for (const auto& [n, k] : cases) {
    RandomGenerator g = seeded(), again = seeded();
    const std::vector<std::uint64_t> chosen = sample_indices(g, n, k);
    ASSERT_EQ(chosen.size(), k);
    // A set drops duplicates, so a size of k proves that all chosen indices differ.
    EXPECT_EQ(std::set<std::uint64_t>(chosen.begin(), chosen.end()).size(), k);
    EXPECT_TRUE(std::all_of(chosen.begin(), chosen.end(), [&](auto i) { return i < n; }));
    EXPECT_EQ(sample_indices(again, n, k), chosen);  // reproducible
  }
  RandomGenerator g = seeded(), untouched = seeded();
  EXPECT_TRUE(sample_indices(g, 0, 0).empty());
  EXPECT_TRUE(sample_indices(g, 9, 0).empty());
  EXPECT_EQ(g.state(), untouched.state());  // nothing drawn for none
  // Three distinct indices cannot come from two, so k above n is a broken precondition and throws.
  EXPECT_THROW(sample_indices(g, 2, 3), support::InternalError);
}

TEST(GenerationSampling, IndexSelectionIsNotSorted) {
  // Across seeds the first index chosen out of ten takes several values: the order is random.
  std::set<std::uint64_t> firsts;
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    RandomGenerator g = seeded(seed);
    // Choosing ten out of ten takes each index, so only the order can vary. A sorted result would
    // put 0 first for each seed and leave a single entry in the set.
    firsts.insert(sample_indices(g, 10, 10).front());
  }
  EXPECT_GT(firsts.size(), 3u);
}

}  // namespace
}  // namespace bq::compiler
