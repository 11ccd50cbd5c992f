// Sums over arrays whose producers give their elements' records (simple_term_source.h): the
// records are appended to the sum a block at a time, and only an element that is no simple
// term is evaluated as a value. The function is the one the general fold builds (from the
// integer 0, each element's function added in row-major order), term for term, and so is the
// error of the first element that is no function.
#pragma once

#include <cstddef>
#include <vector>

#include "containers/delayed_array.h"
#include "values/simple_term_source.h"
#include "values/value.h"

namespace bq::values {

// Every element. `source` is the array's producer.
EvalResult<FunctionRepr> sum_term_array(const containers::DelayedArray<Value>& array,
                                        const SimpleTermSource& source);

// The sums along `axes` (ascending, distinct, within the array, not empty), as the general
// reduction over those axes gives them: each a function, or the `Error` value of its first
// element that is none. The array's producer must be a record source.
containers::DelayedArray<Value> sum_term_array_axes(containers::DelayedArray<Value> array,
                                                    std::vector<std::size_t> axes);

}  // namespace bq::values
