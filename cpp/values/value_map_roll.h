// `map` and `roll` on evaluated values. Neither computes an element: map gives a container of
// the collection's shape (or a mapped stream) that calls the function when an element is read,
// roll a rotated view of an array; a neutral operand makes the result a stuck operation.
#pragma once

#include <cstdint>
#include <optional>

#include "typing/evidence/stream_dicts.h"
#include "values/value.h"

namespace bq::values {

EvalResult<Value> eval_map(const typing::FunctorDict& dict, Value fun, Value collection);

// Rolls along `axis` (the last axis when absent) by the offset, an integral number.
EvalResult<Value> eval_roll(Value array, Value offset, std::optional<std::uint64_t> axis);

}  // namespace bq::values
