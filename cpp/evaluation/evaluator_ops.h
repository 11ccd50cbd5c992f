// Operations of the evaluator on values already evaluated, for the node kinds whose
// operation value evaluation does not provide: shape queries, dictionary views, scalar
// arithmetic left untyped by overloads, natural numbers read from values, and the lifting of
// other layers' errors into the compiler's error.
#pragma once

#include <cstdint>
#include <optional>

#include "ast/operators.h"
#include "diagnostics/records/declarations.h"
#include "values/value.h"

namespace bq::evaluation {

// `shape` (no axis) or `len_at(axis)`.
struct ShapeQuery {
  std::optional<std::uint64_t> axis;
};

values::EvalResult<values::Value> eval_op_shape_tensor(values::Value operand, ShapeQuery query);
values::EvalResult<values::Value> eval_op_shape_jagged(values::Value operand, ShapeQuery query);
values::EvalResult<values::Value> apply_shape_op(values::Value operand, ShapeQuery query,
                                                 bool checked_as_jagged);

// keys, values or items of a dictionary as a lazy stream in key order.
values::EvalResult<values::Value> eval_op_dict_view(values::Value operand, ast::DictOpKind view);

// Two scalars that may involve decision variables combined into a function (two numbers
// included: the result is always a function value).
values::EvalResult<values::Value> eval_op_scalar_arithmetic(ast::BinaryNumericOp op,
                                                            values::Value lhs, values::Value rhs);

// A value as a natural number: an integer >= 0, or a float that is one (exactly, or within
// the float epsilon when `tolerant`). A whole float beyond 64 bits (natural arithmetic that
// overflowed) fails with ValueOutOfRange (TE 501); anything else with the internal typing
// error "Must be natural, but got {debug text}".
values::EvalResult<std::uint64_t> value_into_natural(const values::Value& v, bool tolerant);

// The internal typing error `Impossible` with `message`, empty call stack.
values::EvalError impossible_type_error(std::string message);

values::EvalError wrap_delayed_array_error(diagnostics::DelayedArrayError error);
values::EvalError wrap_constraint_namespace_error(
    diagnostics::ConstraintNamespaceErrorMessage error);

}  // namespace bq::evaluation
