#include "values/simple_term_arithmetic.h"

#include "numbers/number_arithmetic.h"
#include "values/sum_chain.h"
#include "values/value.h"

namespace bq::values {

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
  SumTerm term = var_sum_term(0);
  if (!write_simple_term(v, term)) return std::nullopt;
  return term;
}

std::optional<SumTerm> combine_simple_terms(ast::BinaryNumericOp op, const SumTerm& lhs,
                                            const SumTerm& rhs) {
  if (lhs.shape == SumShape::Constant && rhs.shape == SumShape::Constant) {
    auto folded = numbers::number_binary_op(op, lhs.number, rhs.number);
    if (folded) return constant_sum_term(*folded);
    return std::nullopt;
  }
  if (op != ast::BinaryNumericOp::Mul) return std::nullopt;
  if (lhs.shape == SumShape::Constant && rhs.shape == SumShape::DecVar)
    return SumTerm{SumShape::ConstantTimesVar, rhs.index, lhs.number};
  if (lhs.shape == SumShape::DecVar && rhs.shape == SumShape::Constant)
    return SumTerm{SumShape::VarTimesConstant, lhs.index, rhs.number};
  return std::nullopt;
}

std::optional<SumTerm> unary_simple_term(ast::UnaryNumericOp op, const SumTerm& operand) {
  if (operand.shape != SumShape::Constant) return std::nullopt;
  auto folded = numbers::number_unary_op(op, operand.number);
  if (!folded) return std::nullopt;
  return constant_sum_term(*folded);
}

bool combine_simple_terms_into(ast::BinaryNumericOp op, const SumTerm& l, const SumTerm& r,
                               SumTerm& out) {
  if (op == ast::BinaryNumericOp::Mul && l.shape == SumShape::Constant &&
      r.shape == SumShape::DecVar) {
    const numbers::Number coefficient = l.number;
    const std::uint64_t id = r.index;
    out.shape = SumShape::ConstantTimesVar;
    out.index = id;
    out.number = coefficient;
    return true;
  }
  auto term = combine_simple_terms(op, l, r);
  if (!term) return false;
  out = *term;
  return true;
}

}  // namespace bq::values
