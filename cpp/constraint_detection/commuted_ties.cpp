/*
 * Matches a comparison from its top down, leaving with nothing at the first test that fails, and
 * otherwise builds a new one with the factors swapped. `element_variable` decides what counts as a
 * decision variable's element.
 */
#include "constraint_detection/commuted_ties.h"

#include <variant>

namespace bq::constraint_detection {

namespace {

// The decision variable `e` is an element of (`x`, `x[i, j]`), or none.
const model::DecisionVar* element_variable(const DetExpr& e, const model::Namespace& ns) {
  const DetExpr* base = &e;
  // Only one subscript is taken off; a base that is not then a plain name gives null.
  if (const auto* sub = std::get_if<DetExpr::Subscript>(&e.node)) base = &*sub->base;
  const auto* name = std::get_if<DetExpr::FVar>(&base->node);
  if (name == nullptr) return nullptr;
  const ast::Located<model::DecisionVar>* declared = ns.decision_vars().find(name->name);
  return declared == nullptr ? nullptr : &declared->inner;
}

}  // namespace

std::optional<DetExpr> commuted_tie(const DetExpr& comparison, const model::Namespace& ns) {
  const auto* compared = std::get_if<DetExpr::Bin>(&comparison.node);
  if (compared == nullptr || compared->op != egraph::MathBinOp::Leq) return std::nullopt;
  const auto* product = std::get_if<DetExpr::Bin>(&compared->rhs->node);
  if (product == nullptr || product->op != egraph::MathBinOp::Mul) return std::nullopt;
  if (element_variable(*compared->lhs, ns) == nullptr) return std::nullopt;
  const model::DecisionVar* binary = element_variable(*product->lhs, ns);
  // Tests the left factor only, so a result passed in again gives nothing: its left factor is now
  // M.
  if (binary == nullptr || binary->kind != model::DecisionVarKind::BINARY) return std::nullopt;
  // Written `M * x` already, or a product of two variables: left as written.
  if (element_variable(*product->rhs, ns) != nullptr) return std::nullopt;
  // For `y[i] <= b[i] * M`, `rhs` is M and `lhs` is b[i], giving `M * b[i]`.
  DetExpr tie_product{DetExpr::Bin{*product->rhs, egraph::MathBinOp::Mul, *product->lhs}};
  return DetExpr{DetExpr::Bin{*compared->lhs, egraph::MathBinOp::Leq, std::move(tie_product)}};
}

}  // namespace bq::constraint_detection
