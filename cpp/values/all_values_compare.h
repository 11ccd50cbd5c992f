// The all-elements test of instance-data conversion: does every element, read as a number,
// compare with a bound? Elements are read in order and the first one that fails ends the test,
// so a lazily computed collection is read no further than needed.
#pragma once

#include <span>

#include "ast/operators.h"
#include "containers/delayed_array.h"
#include "numbers/number.h"
#include "values/value.h"

namespace bq::values {

// `element op bound` for every item of a stream; an item that is not a number (or an `Error`
// item) is the result's error.
EvalResult<bool> all_values_compare(ast::ComparisonOp op, numbers::Number bound,
                                    ValueStream& items);
EvalResult<bool> all_values_compare(ast::ComparisonOp op, numbers::Number bound,
                                    std::span<const Value> items);

// The same test over a lazily computed array, in row-major order.
EvalResult<bool> instance_list_to_values(ast::ComparisonOp op, numbers::Number bound,
                                         const containers::DelayedArray<Value>& array);

}  // namespace bq::values
