// Conversions of a value into the payload of one kind. Each consumes the value: the payload is
// moved out on success; an `Error` value gives back the error it carries; any other kind fails
// with "Could not convert value from {kind text} to {target}".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "values/value.h"

namespace bq::values {

EvalResult<bool> value_into_bool(Value v);                               // to "Bool"
EvalResult<std::vector<Value>> value_into_tuple(Value v);                // to "Tuple"
EvalResult<containers::DelayedArray<Value>> value_into_tensor(Value v);  // to "Tensor"
EvalResult<containers::DelayedJaggedArray<Value>> value_into_jagged_array(Value v);
EvalResult<StreamForm> value_into_stream(Value v);                    // to "Stream"
EvalResult<containers::DelayedDict<Value>> value_into_dict(Value v);  // to "Dict"
EvalResult<Lam> value_into_lambda(Value v);                           // to "Lam"
EvalResult<Comparison> value_into_comparison(Value v);                // to "Comparison"

// A number; a tensor without axes stands for its element (unwrapped as deep as it is nested),
// a function that is a constant for its number.
EvalResult<numbers::Number> value_into_constant(Value v);
// The only element of an array without axes, as a number.
EvalResult<numbers::Number> value_into_scalar_constant(containers::DelayedArray<Value> array);
// A number as a constant function, or the function itself.
EvalResult<FunctionRepr> value_into_arithmetic_function(Value v);
// As value_into_arithmetic_function, and a tensor without axes stands for its element.
EvalResult<FunctionRepr> value_into_ommx_function(Value v);
EvalResult<std::int64_t> value_into_i64(Value v);
EvalResult<std::size_t> value_into_usize(Value v);
// The same reading of a borrowed value (a constant is read in place).
EvalResult<std::size_t> value_as_usize(const Value& v);

// A decision variable's bound: a number, or a tensor or dictionary whose elements are read as
// numbers when asked for (nothing is converted when the bound is built).
struct EvaluatedBound {
  struct Scalar {
    numbers::Number number;
  };
  struct Tensor {
    containers::DelayedArray<EvalResult<numbers::Number>> array;
  };
  struct Dict {
    containers::DelayedDict<EvalResult<numbers::Number>> dict;
  };
  std::variant<Scalar, Tensor, Dict> node;
};
EvalResult<EvaluatedBound> value_into_bound(Value v);

// The value, or an `Error` value carrying the failure (for producers, which have no error
// channel of their own).
Value value_or_error(EvalResult<Value> r);

}  // namespace bq::values
