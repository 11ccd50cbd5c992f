// The arithmetic of simple sum terms (a constant, a variable, a constant times a variable, a
// product of two variables with at most one constant): what the function arithmetic gives when
// its result is again such a term, computed on the records without building the functions. Lazy
// arrays of terms and compiled sum bodies both combine their records this way, so each gives
// exactly the function the general evaluation builds.
#pragma once

#include <cstdint>
#include <optional>

#include "ast/operators.h"
#include "values/function_repr.h"
#include "values/sum_chain.h"

namespace bq::values {

class Value;

// The record of a number or a variable written into `out`; false for other values.
bool write_simple_term(const Value& v, FunctionRepr::SumTerm& out);
std::optional<FunctionRepr::SumTerm> simple_term_of_value(const Value& v);

// What combine_functions and function_unary give when that is a simple term: constants
// folded, a constant and a variable multiplied, two variables multiplied (with at most one
// constant among the factors).
std::optional<FunctionRepr::SumTerm> combine_simple_terms(ast::BinaryNumericOp op,
                                                          const FunctionRepr::SumTerm& lhs,
                                                          const FunctionRepr::SumTerm& rhs);
// The product `lhs * rhs` when it is a product of two variables (the Mul case of the above).
std::optional<FunctionRepr::SumTerm> pair_product(const FunctionRepr::SumTerm& lhs,
                                                  const FunctionRepr::SumTerm& rhs);
std::optional<FunctionRepr::SumTerm> unary_simple_term(ast::UnaryNumericOp op,
                                                       const FunctionRepr::SumTerm& operand);

// A number negated as the function algebra negates a coefficient; false for NaN.
bool negate_term_number(Number& n);
// The record of the negated term written over it, converted as the negation of the term converts
// (every coefficient changes sign, exactly: a variable becomes -1 times it); false for NaN and an
// Other term.
bool negate_simple_term(FunctionRepr::SumTerm& term);

// `l op r` written over `out`, which may be either operand, for any operands but a constant
// times a variable: as combine_simple_terms gives it. False when the result is no simple term.
bool combine_other_terms_into(ast::BinaryNumericOp op, const FunctionRepr::SumTerm& l,
                              const FunctionRepr::SumTerm& r, FunctionRepr::SumTerm& out);

// `l * r` written over `out` (either operand) when `l` is a constant and `r` a variable (the
// usual term); false, with `out` as it was, otherwise.
inline bool constant_times_variable_into(const FunctionRepr::SumTerm& l,
                                         const FunctionRepr::SumTerm& r,
                                         FunctionRepr::SumTerm& out) {
  using Shape = FunctionRepr::SumTerm::Shape;
  if (l.shape != Shape::Constant || r.shape != Shape::DecVar) return false;
  const Number coefficient = l.number;
  const std::uint64_t id = r.index;
  out.shape = Shape::ConstantTimesVar;
  out.index = id;
  out.number = coefficient;
  return true;
}

// `l op r` written over `out`, which may be either operand: a coefficient times a variable at
// once, inline wherever records are combined in bulk, anything else as combine_simple_terms
// gives it. False when the result is no simple term.
inline bool combine_simple_terms_into(ast::BinaryNumericOp op, const FunctionRepr::SumTerm& l,
                                      const FunctionRepr::SumTerm& r, FunctionRepr::SumTerm& out) {
  if (op == ast::BinaryNumericOp::Mul && constant_times_variable_into(l, r, out)) return true;
  return combine_other_terms_into(op, l, r, out);
}

// The products of the usual terms written over `out` (either operand) where they are formed in
// bulk: a constant times a variable, and a constant times a variable times a variable (the usual
// quadratic term). False, with `out` as it was, for other operands.
inline bool usual_product_into(const FunctionRepr::SumTerm& l, const FunctionRepr::SumTerm& r,
                               FunctionRepr::SumTerm& out) {
  using Shape = FunctionRepr::SumTerm::Shape;
  if (constant_times_variable_into(l, r, out)) return true;
  if (l.shape != Shape::ConstantTimesVar || r.shape != Shape::DecVar || r.index > kMaxPairSecondId)
    return false;
  const auto second = static_cast<std::uint32_t>(r.index);
  out.shape = Shape::ConstantTimesVarTimesVar;
  out.second = second;
  out.index = l.index;
  out.number = l.number;
  return true;
}

}  // namespace bq::values
