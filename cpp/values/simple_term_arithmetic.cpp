/*
 * Turns values into single sum records and negates, folds or multiplies those records without
 * building a function tree. A result exists only where one record can hold it; otherwise the
 * functions return nothing or false and the caller must take another way. combine_simple_terms
 * folds two numbers, then pairs a number with a variable, and hands other products to
 * pair_product. combine_other_terms_into gives the same kind of result in a record the caller
 * owns, trying frequent cases first and falling back to combine_simple_terms.
 */
#include "values/simple_term_arithmetic.h"

#include "numbers/number_arithmetic.h"
#include "values/sum_chain.h"
#include "values/value.h"

namespace bq::values {

// Both refusals come before the first write, so `out` keeps its old record when the value is
// neither a number nor a lone variable.
bool write_simple_term(const Value& v, SumTerm& out) {
  if (v.is<Constant>()) {
    set_constant_sum_term(out, v.as<Constant>().number);
    return true;
  }
  if (!v.is<Function>()) return false;
  const FunctionRepr& f = v.as<Function>().repr;
  if (f.kind() != FunctionRepr::Kind::DecVar) return false;
  set_var_sum_term(out, f.dec_var_id());
  return true;
}

std::optional<SumTerm> simple_term_of_value(const Value& v) {
  // A placeholder record, returned only after write_simple_term has overwritten it.
  SumTerm term = var_sum_term(0);
  if (!write_simple_term(v, term)) return std::nullopt;
  return term;
}

// `n` changes only when the negation yields a number.
bool negate_term_number(Number& n) {
  const std::optional<Number> negated = numbers::number_unary_op(ast::UnaryNumericOp::Neg, n);
  if (!negated) return false;
  n = *negated;
  return true;
}

bool negate_simple_term(SumTerm& term) {
  switch (term.shape) {
    case SumShape::Constant:
    case SumShape::ConstantTimesVar:
    case SumShape::VarTimesConstant:
    case SumShape::ConstantTimesVarTimesVar:
    case SumShape::VarTimesConstantTimesVar:
    case SumShape::VarTimesVarTimesConstant:
      // The constant keeps its place among the factors: x * 2 becomes x * -2, still
      // VarTimesConstant.
      return negate_term_number(term.number);
    // A bare variable has no coefficient to negate, so it takes a shape that has one: x[3] becomes
    // -1 * x[3], its index kept.
    case SumShape::DecVar:
      term.shape = SumShape::ConstantTimesVar;
      term.number = Number::integer(-1);
      return true;
    case SumShape::VarTimesVar:
      term.shape = SumShape::ConstantTimesVarTimesVar;
      term.number = Number::integer(-1);
      return true;
    case SumShape::Other:
      break;
  }
  return false;
}

std::optional<SumTerm> combine_simple_terms(ast::BinaryNumericOp op, const SumTerm& lhs,
                                            const SumTerm& rhs) {
  // Numbers fold under any operator, so this must precede the test for Mul: 5 - 3 is one record, x
  // - 3 is not.
  if (lhs.shape == SumShape::Constant && rhs.shape == SumShape::Constant) {
    auto folded = numbers::number_binary_op(op, lhs.number, rhs.number);
    if (folded) return constant_sum_term(*folded);
    return std::nullopt;
  }
  if (op != ast::BinaryNumericOp::Mul) return std::nullopt;
  if (lhs.shape == SumShape::Constant && rhs.shape == SumShape::DecVar)
    return SumTerm{
        .shape = SumShape::ConstantTimesVar, .second = 0, .index = rhs.index, .number = lhs.number};
  if (lhs.shape == SumShape::DecVar && rhs.shape == SumShape::Constant)
    return SumTerm{
        .shape = SumShape::VarTimesConstant, .second = 0, .index = lhs.index, .number = rhs.number};
  return pair_product(lhs, rhs);
}

// The shape tells where the constant stood, so x[1] * (4 * x[2]) becomes VarTimesConstantTimesVar
// with 4. Two constants are not folded here: (2 * x) * (3 * y) gives nothing.
std::optional<SumTerm> pair_product(const SumTerm& lhs, const SumTerm& rhs) {
  // The product chain flattens: [c, x] * y is [c, x, y], c * [x, y] is [c, x, y], and so on.
  switch (lhs.shape) {
    case SumShape::DecVar:
      // The 0 is no coefficient; this shape stands for the plain product.
      if (rhs.shape == SumShape::DecVar)
        return pair_sum_term(SumShape::VarTimesVar, lhs.index, rhs.index, Number::integer(0));
      if (rhs.shape == SumShape::ConstantTimesVar)
        return pair_sum_term(SumShape::VarTimesConstantTimesVar, lhs.index, rhs.index, rhs.number);
      if (rhs.shape == SumShape::VarTimesConstant)
        return pair_sum_term(SumShape::VarTimesVarTimesConstant, lhs.index, rhs.index, rhs.number);
      return std::nullopt;
    case SumShape::ConstantTimesVar:
      if (rhs.shape != SumShape::DecVar) return std::nullopt;
      return pair_sum_term(SumShape::ConstantTimesVarTimesVar, lhs.index, rhs.index, lhs.number);
    case SumShape::VarTimesConstant:
      if (rhs.shape != SumShape::DecVar) return std::nullopt;
      return pair_sum_term(SumShape::VarTimesConstantTimesVar, lhs.index, rhs.index, lhs.number);
    // A constant times one variable gives nothing here; combine_simple_terms handles that before
    // calling.
    case SumShape::Constant:
      if (rhs.shape != SumShape::VarTimesVar) return std::nullopt;
      return pair_sum_term(SumShape::ConstantTimesVarTimesVar, rhs.index, rhs.second, lhs.number);
    case SumShape::VarTimesVar:
      if (rhs.shape != SumShape::Constant) return std::nullopt;
      return pair_sum_term(SumShape::VarTimesVarTimesConstant, lhs.index, lhs.second, rhs.number);
    case SumShape::ConstantTimesVarTimesVar:
    case SumShape::VarTimesConstantTimesVar:
    case SumShape::VarTimesVarTimesConstant:
    case SumShape::Other:
      break;
  }
  return std::nullopt;
}

// Only numbers are folded; negating a record with variables is negate_simple_term's work.
std::optional<SumTerm> unary_simple_term(ast::UnaryNumericOp op, const SumTerm& operand) {
  if (operand.shape != SumShape::Constant) return std::nullopt;
  auto folded = numbers::number_unary_op(op, operand.number);
  if (!folded) return std::nullopt;
  return constant_sum_term(*folded);
}

bool combine_other_terms_into(ast::BinaryNumericOp op, const SumTerm& l, const SumTerm& r,
                              SumTerm& out) {
  // Two numbers folded, written field by field (an array of numbers combined with a number).
  if (l.shape == SumShape::Constant && r.shape == SumShape::Constant) {
    auto folded = numbers::number_binary_op(op, l.number, r.number);
    if (!folded) return false;
    set_constant_sum_term(out, *folded);
    // `out` may have held a pair before; no second id of it may remain in a constant.
    out.second = 0;
    return true;
  }
  if (op == ast::BinaryNumericOp::Mul) {
    if (usual_product_into(l, r, out)) return true;
    // The other products that arrays of pairs form in bulk (the elements of a generated array of
    // `x[i] * x[j]`, a coefficient array times them), field by field as pair_product gives them.
    if (l.shape == SumShape::DecVar && r.shape == SumShape::DecVar && r.index <= kMaxPairSecondId) {
      const std::uint64_t first = l.index;
      const auto second = static_cast<std::uint32_t>(r.index);
      out.shape = SumShape::VarTimesVar;
      out.second = second;
      out.index = first;
      out.number = Number::integer(0);
      return true;
    }
    if (l.shape == SumShape::Constant && r.shape == SumShape::VarTimesVar) {
      // The operands are copied before any write, so the result is the same if `out` is one of
      // them.
      const Number coefficient = l.number;
      const std::uint32_t second = r.second;
      const std::uint64_t first = r.index;
      out.shape = SumShape::ConstantTimesVarTimesVar;
      out.second = second;
      out.index = first;
      out.number = coefficient;
      return true;
    }
  }
  auto term = combine_simple_terms(op, l, r);
  if (!term) return false;
  out = *term;
  return true;
}

}  // namespace bq::values
