// Binding a lambda's argument to its parameter pattern: the values of the pattern's slots, in
// slot order. Tuples bind component by component, tensors row by row along their first axis,
// jagged arrays by the sub-arrays of their first level; a neutral argument binds each
// component to its neutral subscript by the component's position.
#pragma once

#include <cstdint>
#include <vector>

#include "typing/evidence/pattern_dict.h"
#include "values/value.h"

namespace bq::values {

// Slots not bound hold `false`. The first error is the result.
EvalResult<std::vector<Value>> bind_value_to_pattern(Value argument, std::uint64_t slot_count,
                                                     const typing::PatternDict& pattern);

}  // namespace bq::values
