// Streams of values: iterating a stream form, reading a value as a set, and the set
// operations of two streams. Every form is lazy: building one reads no element; only the
// forms that must see all of an operand first (intersection and difference for their second
// operand, symmetric difference and unique for all) read it when the iteration is built.
#pragma once

#include <vector>

#include "ast/operators.h"
#include "ast/stream_dict.h"
#include "values/value.h"

namespace bq::values {

// The iteration of a stream form; fails only while building it (an `Error` item met while
// collecting a set, or a failing component). Once built, failures arrive as `Error` items.
EvalResult<ValueStreamBox> stream_iter(const StreamForm& form);

// The items of a stream in order; the first `Error` item ends the drain with its error.
EvalResult<std::vector<Value>> drain_values(ValueStream& items);

// The elements of an array in row-major order (the last axis fastest), with an exact size.
ValueStreamBox tensor_elements(containers::DelayedArray<Value> array);

// The stream form that `dict` asks of a value read as a set: a stream as it is, a natural n
// as the range 0..n, an array's elements or a jagged array's leaves, a tuple's components'
// product, a dictionary's values in key order.
EvalResult<StreamForm> coerce_value_to_type(const ast::ToStreamDict& dict, Value v);
// `unique` and `enumerate` of a value read as a set.
EvalResult<StreamForm> eval_op_coerce_arg(const ast::ToStreamDict& dict, Value v);
EvalResult<StreamForm> eval_op_coerce_arg_b(const ast::ToStreamDict& dict, Value v);

// and, or, xor, diff of two streams: intersection, union, symmetric difference and
// difference, built without reading an item; a neutral operand makes the result neutral.
EvalResult<Value> stream_set_operation(ast::BinaryLogicalOp op, Value lhs, Value rhs);

}  // namespace bq::values
