#include "constraint_detection/moved_bounds.h"

#include <variant>

#include "egraph/rule_builders.h"

namespace bq::constraint_detection {

namespace {

std::optional<double> scalar_value(const DetExpr& e) {
  const auto* scalar = std::get_if<DetExpr::Scalar>(&e.node);
  if (scalar == nullptr) return std::nullopt;
  return scalar->value.value();
}

}  // namespace

const DetExpr* moved_bound_sum(const DetExpr& comparison) {
  const auto* compared = std::get_if<DetExpr::Bin>(&comparison.node);
  if (compared == nullptr ||
      (compared->op != egraph::MathBinOp::Leq && compared->op != egraph::MathBinOp::Eql))
    return nullptr;
  const auto* difference = std::get_if<DetExpr::Bin>(&compared->lhs->node);
  if (difference == nullptr || difference->op != egraph::MathBinOp::Sub) return nullptr;
  const std::optional<double> moved = scalar_value(*difference->rhs);
  const std::optional<double> bound = scalar_value(*compared->rhs);
  // Exactly 1, as the engine folds the two literals' sum.
  if (!moved || !bound || *moved + *bound != 1.0) return nullptr;
  return &*difference->lhs;
}

eqsat::Expr side_of_moved_bound(const DetExpr& comparison, eqsat::Expr sum) {
  const egraph::MathBinOp op = std::get<DetExpr::Bin>(comparison.node).op;
  return egraph::rule_bin_expr(op, std::move(sum), egraph::rule_scalar_literal(1.0));
}

}  // namespace bq::constraint_detection
