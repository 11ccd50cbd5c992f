// range(start, stop, step) of the model language: the integers as a stream over an
// arithmetic progression (nothing is listed).
#pragma once

#include "values/value.h"

namespace bq::values {

// Each bound must be an integral number within 64 bits; a zero step is refused.
EvalResult<Value> evaluate_range(Value start, Value stop, Value step);

}  // namespace bq::values
