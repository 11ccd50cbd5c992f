// The module functions of the unary mathematical, logical and set operations.
#include "binding/builders.h"
#include "binding/registry.h"
#include "python/module_functions_operands.h"

namespace bq::python {
namespace {

using ast::UnaryNumericOp;
using binding::Arguments;
using binding::function;
using binding::kOnly;
using binding::Parameter;
using binding::ParameterList;
using binding::RegisterFunction;
using binding::Signature;

// One row defines a signature constant and a registration record. For example, the row for `neg`
// yields k_neg, neg_record, the Python name "neg" and a body using UnaryNumericOp::Neg. The first
// argument is both stringized and pasted, so it must be a plain identifier and is also the exact
// name that Python users see.
#define BQ_UNARY_FUNCTION(name, Op, doc)                                                         \
  constexpr Signature k_##name{#name, kOnly<kExprOperand>};                                      \
  RegisterFunction name##_record(                                                                \
      "", function<&one_operand_function<kExprOperand, &unary_numeric_body<UnaryNumericOp::Op>>, \
                   k_##name>(doc));
// Joins the shared paragraph to the summary by concatenating adjacent literals, so `summary` must
// be a string literal and not a variable.
#define BQ_SCALAR_DOC(summary)                                                                \
  summary                                                                                     \
      "\n\n`expr` must be a scalar. Evaluating a model in which this is applied to decision " \
      "variables is not supported."

// Passes its text without BQ_SCALAR_DOC, so the help for negation states no scalar restriction.
BQ_UNARY_FUNCTION(neg, Neg, "The negation of `expr`, as `-expr`.")
BQ_UNARY_FUNCTION(abs, Abs, BQ_SCALAR_DOC("The absolute value of `expr`."))
BQ_UNARY_FUNCTION(sqrt, Sqrt, BQ_SCALAR_DOC("The square root of `expr`."))
BQ_UNARY_FUNCTION(sin, Sin, BQ_SCALAR_DOC("The sine of `expr`."))
BQ_UNARY_FUNCTION(cos, Cos, BQ_SCALAR_DOC("The cosine of `expr`."))
BQ_UNARY_FUNCTION(tan, Tan, BQ_SCALAR_DOC("The tangent of `expr`."))
BQ_UNARY_FUNCTION(asin, Asin, BQ_SCALAR_DOC("The arcsine of `expr`."))
BQ_UNARY_FUNCTION(acos, Acos, BQ_SCALAR_DOC("The arccosine of `expr`."))
BQ_UNARY_FUNCTION(atan, Atan, BQ_SCALAR_DOC("The arctangent of `expr`."))
BQ_UNARY_FUNCTION(sinh, Sinh, BQ_SCALAR_DOC("The hyperbolic sine of `expr`."))
BQ_UNARY_FUNCTION(cosh, Cosh, BQ_SCALAR_DOC("The hyperbolic cosine of `expr`."))
BQ_UNARY_FUNCTION(tanh, Tanh, BQ_SCALAR_DOC("The hyperbolic tangent of `expr`."))
BQ_UNARY_FUNCTION(asinh, Asinh, BQ_SCALAR_DOC("The inverse hyperbolic sine of `expr`."))
BQ_UNARY_FUNCTION(acosh, Acosh, BQ_SCALAR_DOC("The inverse hyperbolic cosine of `expr`."))
BQ_UNARY_FUNCTION(atanh, Atanh, BQ_SCALAR_DOC("The inverse hyperbolic tangent of `expr`."))
BQ_UNARY_FUNCTION(exp, Exp, BQ_SCALAR_DOC("The exponential of `expr`."))
BQ_UNARY_FUNCTION(ln, Ln, BQ_SCALAR_DOC("The natural logarithm of `expr`."))
BQ_UNARY_FUNCTION(log10, Log10, BQ_SCALAR_DOC("The decimal logarithm of `expr`."))
BQ_UNARY_FUNCTION(log2, Log2, BQ_SCALAR_DOC("The binary logarithm of `expr`."))
BQ_UNARY_FUNCTION(ceil, Ceil, BQ_SCALAR_DOC("`expr` rounded up to a whole number."))
BQ_UNARY_FUNCTION(floor, Floor, "`expr` rounded down to a whole number.")
#undef BQ_UNARY_FUNCTION
#undef BQ_SCALAR_DOC

ExpressionTree bnot_body(ExpressionTree arg, CallSite& site) {
  // Gives build_bnot the exact function type that one_operand_function takes as its `Build`
  // argument.
  return build_bnot(std::move(arg), site);
}
// The signature and the function must use the same parameter object, because the bound value is
// looked up by kExprOperand.
constexpr Signature kBnot{"bnot", kOnly<kExprOperand>};
RegisterFunction bnot_record(
    "", function<&one_operand_function<kExprOperand, &bnot_body>, kBnot>("Logical negation."));

constexpr Parameter kLogicalLhs{"lhs"};
constexpr Parameter kLogicalRhs{"rhs"};
constexpr ParameterList kLhsRhs{kLogicalLhs, kLogicalRhs};

// One body serves all four operators, with the operator fixed at compile time. Operand order is
// kept from the call to the node, which matters for Diff: `diff(A, B)` keeps elements of A,
// `diff(B, A)` elements of B.
template <ast::BinaryLogicalOp Op>
PyObject* logical_function(const Arguments<kLhsRhs>& bound) {
  // Both conversions and the final node share this one call site.
  CallSite site;
  // The left operand is converted first, so if both are unusable the error names `lhs` and `rhs`
  // is never looked at.
  MaybeTree lhs = extract_expression_like_argument(bound[kLogicalLhs], site);
  if (!lhs) return nullptr;
  MaybeTree rhs = extract_expression_like_argument(bound[kLogicalRhs], site);
  if (!rhs) return nullptr;
  return wrap_expression(build_binary_logical(Op, std::move(*lhs), std::move(*rhs), site));
}
// The four signatures differ only in name. They share kLhsRhs because logical_function accepts
// arguments bound by that list and no other.
constexpr Signature kBand{"band", kLhsRhs};
constexpr Signature kBor{"bor", kLhsRhs};
constexpr Signature kXor{"xor", kLhsRhs};
constexpr Signature kDiff{"diff", kLhsRhs};
RegisterFunction band_record(
    "", function<&logical_function<ast::BinaryLogicalOp::And>, kBand>("Logical and."));
RegisterFunction bor_record(
    "", function<&logical_function<ast::BinaryLogicalOp::Or>, kBor>("Logical or."));
RegisterFunction xor_record(
    "", function<&logical_function<ast::BinaryLogicalOp::Xor>, kXor>("Exclusive or."));
// Set difference is an enumerator of BinaryLogicalOp like the others, so it needs no separate
// body.
RegisterFunction diff_record(
    "", function<&logical_function<ast::BinaryLogicalOp::Diff>, kDiff>(
            "The set difference: the elements of `lhs` that are not in `rhs`."));

}  // namespace
}  // namespace bq::python
