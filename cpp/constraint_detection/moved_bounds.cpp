/*
 * Matches two shapes of comparison against the detection tree and rebuilds each as a sum compared
 * with the literal 1. Each shape has a matcher, which yields the sum or nothing, and a builder,
 * which takes the same comparison and that sum as an engine expression. The builders do not check
 * the shape again, so call one only after its matcher has accepted the comparison. No state is
 * kept between calls.
 */
#include "constraint_detection/moved_bounds.h"

#include <variant>
#include <vector>

#include "egraph/rule_builders.h"

namespace bq::constraint_detection {

namespace {

std::optional<double> scalar_value(const DetExpr& e) {
  const auto* scalar = std::get_if<DetExpr::Scalar>(&e.node);
  if (scalar == nullptr) return std::nullopt;
  return scalar->value.value();
}

// Negated terms read past this many are left to the schedule: the sum is built anew.
constexpr std::size_t kMostNegatedTerms = 64;

bool is_negation(const DetExpr& e) {
  const auto* call = std::get_if<DetExpr::Call>(&e.node);
  return call != nullptr && call->function == egraph::MathPrimOp::Neg && call->args.size() == 1;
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
  // `S - 3 <= -2` passes, since 3 + -2 is 1; `S - 1 <= 1` adds up to 2 and is refused.
  const std::optional<double> bound = scalar_value(*compared->rhs);
  // Exactly 1, as the engine folds the two literals' sum.
  if (!moved || !bound || *moved + *bound != 1.0) return nullptr;
  // Points into the comparison's own tree, so it must not outlive it.
  return &*difference->lhs;
}

eqsat::Expr side_of_moved_bound(const DetExpr& comparison, eqsat::Expr sum) {
  // std::get throws unless the comparison is a Bin, which the matcher has established.
  const egraph::MathBinOp op = std::get<DetExpr::Bin>(comparison.node).op;
  return egraph::rule_bin_expr(op, std::move(sum), egraph::rule_scalar_literal(1.0));
}

std::optional<DetExpr> negated_bound_sum(const DetExpr& comparison) {
  const auto* compared = std::get_if<DetExpr::Bin>(&comparison.node);
  if (compared == nullptr ||
      (compared->op != egraph::MathBinOp::Geq && compared->op != egraph::MathBinOp::Eql))
    return std::nullopt;
  const std::optional<double> bound = scalar_value(*compared->rhs);
  if (!bound || *bound != -1.0) return std::nullopt;
  // Down the subtractions to the negation they start from, their right terms kept.
  std::vector<const DetExpr*> subtracted;
  const DetExpr* at = &*compared->lhs;
  while (const auto* difference = std::get_if<DetExpr::Bin>(&at->node)) {
    if (difference->op != egraph::MathBinOp::Sub || subtracted.size() >= kMostNegatedTerms)
      return std::nullopt;
    // Collected from the last term back: `-x - y - z` gives z, y and stops at `-x`; the reverse
    // walk below then builds `(x + y) + z`.
    subtracted.push_back(&*difference->rhs);
    at = &*difference->lhs;
  }
  if (!is_negation(*at)) return std::nullopt;
  // A copy, as the new sum owns its terms and the comparison stays unchanged.
  DetExpr sum = std::get<DetExpr::Call>(at->node).args.front();
  for (auto term = subtracted.rbegin(); term != subtracted.rend(); ++term)
    sum = DetExpr{DetExpr::Bin{std::move(sum), egraph::MathBinOp::Add, **term}};
  return sum;
}

eqsat::Expr side_of_negated_bound(const DetExpr& comparison, eqsat::Expr sum) {
  // Negating both sides turns Geq into Leq, while an equality keeps its sense.
  const egraph::MathBinOp op = std::get<DetExpr::Bin>(comparison.node).op == egraph::MathBinOp::Eql
                                   ? egraph::MathBinOp::Eql
                                   : egraph::MathBinOp::Leq;
  return egraph::rule_bin_expr(op, std::move(sum), egraph::rule_scalar_literal(1.0));
}

}  // namespace bq::constraint_detection
