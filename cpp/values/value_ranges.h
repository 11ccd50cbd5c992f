// range(start, stop, step) of the model language: the integers as a stream over an
// arithmetic progression (nothing is listed).
#pragma once

#include "containers/delayed_array.h"
#include "values/integer_progression.h"
#include "values/value.h"

namespace bq::values {

// The elements of a range's array; streams over such an array hand its integers out as runs.
class IntegerProgressionProducer final : public containers::ArrayProducer<Value> {
 public:
  explicit IntegerProgressionProducer(IntegerProgression progression) : progression_(progression) {}
  Value call(containers::Index index) const override {
    return integer_value(progression_.at(index[0]));
  }
  const IntegerProgression& progression() const { return progression_; }

 private:
  IntegerProgression progression_;
};

// Each bound must be an integral number within 64 bits; a zero step is refused.
EvalResult<Value> evaluate_range(Value start, Value stop, Value step);

}  // namespace bq::values
