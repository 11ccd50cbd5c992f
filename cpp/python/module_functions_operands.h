// Helpers of the module functions: one converted operand per named parameter, with the note
// naming the parameter on failure.
#pragma once

#include "binding/arguments.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/node_builders.h"

namespace bq::python {

// A function of one ExpressionLike parameter, named `Name`, whose node is built by `Build`.
template <const char* Name, ExpressionTree (*Build)(ExpressionTree, CallSite&)>
PyObject* one_operand_function(const binding::BoundArguments& bound) {
  CallSite site;
  MaybeTree operand = extract_expression_like_argument(bound[0], Name, site);
  if (!operand) return nullptr;
  return wrap_expression(Build(std::move(*operand), site));
}

inline constexpr char kExprName[] = "expr";
inline constexpr char kOperandName[] = "operand";
inline constexpr char kArrayName[] = "array";
inline constexpr char kDictionaryName[] = "dictionary";

}  // namespace bq::python
