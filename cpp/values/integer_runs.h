// Streams of consecutive integers (ranges) handed out a run at a time, so that a sum over a
// range can evaluate its terms a block at a time instead of one element after the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/value.h"

namespace bq::values {

class IntegerRuns {
 public:
  // Takes the stream's next elements, consecutive ascending integers: up to `max` (at least
  // one) of them, from `first` on; their number, 0 at the end of the stream.
  virtual std::size_t next_integer_run(std::size_t max, std::int64_t& first) = 0;

 protected:
  IntegerRuns() = default;
  IntegerRuns(const IntegerRuns&) = default;
  IntegerRuns& operator=(const IntegerRuns&) = default;
  ~IntegerRuns() = default;
};

// `slot` made the integer `k`, overwritten in place when it holds a number.
inline void assign_integer_value(Value& slot, std::int64_t k) {
  if (slot.is<Constant>())
    slot.as<Constant>().number = numbers::Number::integer(k);
  else
    slot = integer_value(k);
}

// The stream as runs of integers, when it is a range.
inline IntegerRuns* integer_runs(ValueStream& stream) {
  return dynamic_cast<IntegerRuns*>(&stream);
}

}  // namespace bq::values
