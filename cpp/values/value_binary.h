// Binary numeric operators and comparisons on evaluated values. Scalars combine at once into a
// function of decision variables (two numbers folded); an array or dictionary operand gives a
// lazy container whose elements combine when read, under the element case; a neutral operand
// makes the result a stuck operation.
#pragma once

#include "ast/operators.h"
#include "containers/subscript.h"
#include "typing/evidence/operator_dicts.h"
#include "values/value.h"

namespace bq::values {

EvalResult<Value> evaluate_binary_on_values(const typing::BinaryNumericDict& broadcast,
                                            ast::BinaryNumericOp op, Value lhs, Value rhs);
// The scalar case alone.
EvalResult<Value> combine_values_e(ast::BinaryNumericOp op, Value lhs, Value rhs);
// A comparison: decided now under a static plan, kept as a `Comparison` value under a dynamic
// one.
EvalResult<Value> combine_values(ast::ComparisonOp op, Value lhs, Value rhs,
                                 const typing::ComparisonDict& plan);

// A dictionary key as a value: one part as its integer or string, several as a tuple of them.
Value key_to_value(const containers::Subscript& key);

}  // namespace bq::values
