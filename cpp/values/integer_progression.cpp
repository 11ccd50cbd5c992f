/*
 * Sizes a range by one rounded-up unsigned division, without visiting its elements.
 */
#include "values/integer_progression.h"

#include "support/internal_error.h"

namespace bq::values {

IntegerProgression integer_progression(std::int64_t start, std::int64_t stop, std::int64_t step) {
  support::check_invariant(step != 0, "a range step of zero");
  IntegerProgression p{start, step, 0};
  const auto ustart = static_cast<std::uint64_t>(start);
  const auto ustop = static_cast<std::uint64_t>(stop);
  // The distance and the step's magnitude fit in 64 unsigned bits (wrapping differences).
  if (step > 0 && start < stop) {
    const std::uint64_t distance = ustop - ustart;
    const auto stride = static_cast<std::uint64_t>(step);
    // A partial last stride still adds an element: 0 to 10 by 3 gives 3 + 1 = 4, namely 0, 3, 6,
    // 9.
    p.count = distance / stride + (distance % stride != 0 ? 1 : 0);
  } else if (step < 0 && stop < start) {
    const std::uint64_t distance = ustart - ustop;
    // Negated after the cast, because the magnitude of the smallest step, 2^63, has no signed
    // form.
    const std::uint64_t stride = 0 - static_cast<std::uint64_t>(step);
    p.count = distance / stride + (distance % stride != 0 ? 1 : 0);
  }
  return p;
}

}  // namespace bq::values
