// Helpers of the module functions: one converted operand per parameter, with the note naming
// the parameter on failure, and the operand parameters that several functions share.
#pragma once

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "python/api_hints.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/node_builders.h"

namespace bq::python {

// A function of one ExpressionLike parameter, `Operand`, whose node is built by `Build`.
template <const binding::Parameter& Operand, ExpressionTree (*Build)(ExpressionTree, CallSite&)>
PyObject* one_operand_function(const binding::Arguments<binding::kOnly<Operand>>& bound) {
  CallSite site;
  MaybeTree operand = extract_expression_like_argument(bound[Operand], site);
  if (!operand) return nullptr;
  return wrap_expression(Build(std::move(*operand), site));
}

inline constexpr binding::Parameter kExprOperand{.name = "expr", .hint = &hints::kExpressionLike};
inline constexpr binding::Parameter kStreamOperand{.name = "operand",
                                                   .hint = &hints::kExpressionLike};
inline constexpr binding::Parameter kArrayOperand{.name = "array", .hint = &hints::kExpressionLike};
// The only parameter of the call forms that take a generator expression (`sum(x for ...)`), as
// the type stubs show them.
inline constexpr binding::Parameter kShownGenerator{.name = "x",
                                                    .hint = &hints::kExpressionGenerator};
inline constexpr binding::Parameter kDictionaryOperand{.name = "dictionary",
                                                       .hint = &hints::kExpressionLike};

}  // namespace bq::python
