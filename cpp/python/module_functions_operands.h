// Helpers of the module functions: one converted operand per parameter, with the note naming
// the parameter on failure, and the operand parameters that several functions share.
#pragma once

#include "binding/arguments.h"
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

inline constexpr binding::Parameter kExprOperand{"expr"};
inline constexpr binding::Parameter kStreamOperand{"operand"};
inline constexpr binding::Parameter kArrayOperand{"array"};
inline constexpr binding::Parameter kDictionaryOperand{"dictionary"};

}  // namespace bq::python
