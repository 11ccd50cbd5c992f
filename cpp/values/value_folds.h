// sum, prod, min and max of values into one arithmetic function of decision variables: over
// a set (a numeric fold), over all elements of an array, or along some axes of a tensor. An
// element that is itself an array is reduced whole with the same operator first (a sum of
// vectors is the sum of all their elements). Sums start from the constant 0 and products from
// 1; min and max of nothing, an empty element array included, are refused.
#pragma once

#include "ast/leaf.h"
#include "typing/evidence/fold_dicts.h"
#include "values/value.h"

namespace bq::values {

// Folds the items in order, the accumulator on the left; the first item that is not a number
// or a function (an `Error` item: the error it carries) ends the fold with its error.
EvalResult<FunctionRepr> reduce_value_stream(ast::OverloadedFoldOp op, ValueStream& items);

// The numeric fold of a value read as a set; a neutral operand gives a neutral fold.
EvalResult<Value> eval_op_monoid_reduce(const typing::NumericFoldDict& dict,
                                        ast::OverloadedFoldOp op, Value operand);
// The fold of an array over all its elements (a function) or along axes (a lazy tensor of
// functions, in which an element whose slice holds a bad element is an `Error` value).
EvalResult<Value> eval_op_monoid_fold(const typing::TensorFoldDict& dict, ast::OverloadedFoldOp op,
                                      Value operand);

}  // namespace bq::values
