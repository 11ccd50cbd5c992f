// Size and value hints: the inverted-range tests, the interval texts and the debug forms.
#include "model/generation/hints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/debug_writer.h"

namespace bq::model {
namespace {

using SB = RangeBound<std::uint64_t>;
using VB = RangeBound<double>;
// The edge case for sizes: an inclusive end is turned into an exclusive one by adding 1, and here
// that sum does not fit in 64 bits.
constexpr std::uint64_t kLargestSize = std::numeric_limits<std::uint64_t>::max();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SizeRangeValidity, EmptyRangesPassAndInvertedOnesFail) {
  struct Case {
    SizeRange range;
    bool valid;
  };
  // Sizes are integers, so both ends can be brought to a half-open form before comparing. (3, 2]
  // has lowest member 4 and exclusive end 3, so it is inverted, while (3, 3] has 4 and 4 and is
  // merely empty.
  const Case cases[] = {
      {{SB::included(3), SB::excluded(3)}, true},  // empty, not inverted
      {{SB::included(3), SB::excluded(2)}, false},
      {{SB::excluded(3), SB::included(3)}, true},  // exclusive end 4 = lowest member 4
      {{SB::excluded(3), SB::included(2)}, false},
      {{SB::included(5), SB::unbounded()}, true},
      {{SB::included(5), SB::included(kLargestSize)}, true},  // counts as no upper end
      {{SB::unbounded(), SB::excluded(0)}, true},
      {{SB::included(0), SB::excluded(0)}, true},
      {{SB::included(kLargestSize), SB::excluded(kLargestSize - 1)}, false},
      // An excluded start at the largest value admits nothing: only beside an absent end or an
      // exclusive end at that value.
      {{SB::excluded(kLargestSize), SB::unbounded()}, true},
      {{SB::excluded(kLargestSize), SB::excluded(kLargestSize)}, true},
      {{SB::excluded(kLargestSize), SB::included(kLargestSize - 2)}, false},
  };
  // The text of the range is streamed to show which row failed, as the rows carry no description.
  for (const Case& c : cases)
    EXPECT_EQ(size_range_is_valid(c.range), c.valid) << size_range_text(c.range);
}

TEST(SizeRangeValidity, ReportsTheExclusiveEnd) {
  // An inclusive 9 becomes the exclusive end 10, and an exclusive 9 stays 9.
  EXPECT_EQ(interval_bound_value({SB::included(1), SB::included(9)}).exclusive_end, 10u);
  EXPECT_EQ(interval_bound_value({SB::included(1), SB::excluded(9)}).exclusive_end, 9u);
  // One past the largest value cannot be represented, so the end is reported as absent instead of
  // wrapping round to 0.
  EXPECT_FALSE(interval_bound_value({SB::included(1), SB::included(kLargestSize)}).exclusive_end);
}

TEST(ValueRangeValidity, BoundedEndsMustNotBeInvertedOrNaN) {
  struct Case {
    ValueRange range;
    bool valid;
  };
  // Real values have no next value to step to, so the ends are compared as they stand and (2, 1]
  // fails simply because 2 > 1. Every ordered comparison with NaN is false, so the check must
  // require start <= end to hold; testing for start > end would let NaN through.
  const Case cases[] = {
      {{VB::included(1), VB::excluded(1)}, true},  // equal ends pass whatever their kinds
      {{VB::excluded(2), VB::included(1)}, false},
      {{VB::included(kNotANumber), VB::included(kNotANumber)}, false},
      {{VB::included(0), VB::included(kNotANumber)}, false},
      {{VB::included(kNotANumber), VB::unbounded()}, true},  // an absent end skips the check
      {{VB::unbounded(), VB::excluded(-kInfinity)}, true},
      {{VB::included(-kInfinity), VB::included(kInfinity)}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(value_range_is_valid(c.range), c.valid) << value_range_text(c.range);
}

TEST(RangeTexts, ShortestValuesWithoutExponent) {
  EXPECT_EQ(size_range_text({SB::included(0), SB::excluded(10)}), "[0, 10)");
  EXPECT_EQ(size_range_text({SB::excluded(2), SB::unbounded()}), "(2, inf)");
  // The largest size is printed digit for digit, which a detour through double would round.
  EXPECT_EQ(size_range_text({SB::unbounded(), SB::included(kLargestSize)}),
            "(-inf, 18446744073709551615]");
  EXPECT_EQ(value_range_text({VB::unbounded(), VB::included(2.5)}), "(-inf, 2.5]");
  EXPECT_EQ(value_range_text({VB::included(-5), VB::included(5)}), "[-5, 5]");
  EXPECT_EQ(value_range_text({VB::included(kNotANumber), VB::included(kNotANumber)}), "[NaN, NaN]");
  // 1e21 is written out in full. The bracket tells an included infinity, "inf]", from an absent
  // end, "inf)".
  EXPECT_EQ(value_range_text({VB::excluded(1e21), VB::included(kInfinity)}),
            "(1000000000000000000000, inf]");
  EXPECT_EQ(value_range_text({VB::included(0.5), VB::unbounded()}), "[0.5, inf)");
}

TEST(RangeDebugForms, VariantsAndFields) {
  EXPECT_EQ(support::debug_string(SizeRange{SB::included(2), SB::excluded(10)}),
            "SizeRange { start: Included(2), end: Excluded(10) }");
  EXPECT_EQ(support::debug_string(ValueRange{VB::unbounded(), VB::included(1.5)}),
            "ValueRange { start: Unbounded, end: Included(1.5) }");
  // The debug form keeps the fraction of whole doubles, -5.0, where the interval text above prints
  // -5.
  EXPECT_EQ(support::debug_string(ValueRange{VB::included(-5), VB::excluded(5)}),
            "ValueRange { start: Included(-5.0), end: Excluded(5.0) }");
}

TEST(GenerationDefaults, ClosedRangeFromMinusFiveToFive) {
  const GenerationOptions options = default_generation_options();
  // The extra parentheses stop the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(options.value, (ValueRange{VB::included(-5), VB::included(5)}));
  // Only the value range has a default; size and keys stay unset.
  EXPECT_FALSE(options.size);
  EXPECT_FALSE(options.keys);
}

}  // namespace
}  // namespace bq::model
