// The integers of range(start, stop, step) as an arithmetic progression: its length is
// computed exactly, and element i is start + i * step, so a range is never listed.
#pragma once

#include <cstdint>

namespace bq::values {

struct IntegerProgression {
  std::int64_t start = 0;
  std::int64_t step = 1;
  std::uint64_t count = 0;

  // Element i (below count).
  std::int64_t at(std::uint64_t i) const {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(start) +
                                     i * static_cast<std::uint64_t>(step));
  }
};

// From start up to, not including, stop (a positive step), or down to, not including, stop
// (a negative one); empty when stop is not beyond start in the step's direction. Every element
// lies between start and stop, so none overflows. Precondition: step != 0.
IntegerProgression integer_progression(std::int64_t start, std::int64_t stop, std::int64_t step);

}  // namespace bq::values
