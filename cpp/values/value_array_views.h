// rows, indices and ndenumerate of tensors and jagged arrays, and the pairing of the two
// array sides of a constraint. Rows and ndenumerate are lazy; indices lists its positions.
#pragma once

#include <expected>
#include <utility>

#include "diagnostics/records/delayed_array_error.h"
#include "typing/evidence/stream_dicts.h"
#include "values/value.h"

namespace bq::values {

EvalResult<containers::DelayedArray<Value>> eval_rows(const typing::RowsDict& dict, Value operand);
// Each position as an integer (one axis) or a tuple of integers (several).
EvalResult<containers::DelayedArray<Value>> eval_indices(const typing::IndicesDict& dict,
                                                         Value operand);
// Every element paired with its position, a tuple of integers.
EvalResult<Value> eval_ndenumerate(const typing::NDEnumerateDict& dict, Value operand);

using FunctionPair = std::pair<FunctionRepr, FunctionRepr>;
// Element-wise pairs of two arrays of the same shape; ShapeMismatch otherwise.
std::expected<containers::DelayedArray<FunctionPair>, diagnostics::DelayedArrayError>
pair_function_arrays(containers::DelayedArray<FunctionRepr> lhs,
                     containers::DelayedArray<FunctionRepr> rhs);

}  // namespace bq::values
