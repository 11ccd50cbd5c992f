/*
 * Expresses the sets that a family's subscripts range over in the engine-side LaTeX language, and
 * rewrites membership conditions against them. A type yields a label call or the bound of its
 * range, and that bound goes through the same converter as a set given as an expression. The
 * converter enters a guarded recursion once, then two helpers call each other down the tree,
 * charging the text budget as they go. The finished sets are matched to the components of a
 * membership by position, so their order must be that of the subscripts.
 */
#include "latex/problem/family_index_sets.h"

#include <utility>
#include <variant>

#include "ast/deep_recursion.h"
#include "ast/expanded_size.h"
#include "ast/printing/display.h"
#include "egraph/tree_operators.h"
#include "support/text_budget.h"

namespace bq::latex {
namespace {

using SetExpr = LatexBQExpr;

// Both the type route and the expression route end here, so a label gives the same call whichever
// way it was found.
SetExpr category_label_values(support::Symbol label) {
  return SetExpr::Call{egraph::MathPrimOp::IterCategoryLabels,
                       {SetExpr::Str{std::string(label.text())}}};
}

SetExpr index_set_literal(const ast::LiteralValue<ast::TypedPhase>& literal) {
  return std::visit(
      [](const auto& value) -> SetExpr {
        using V = std::decay_t<decltype(value)>;
        using L = ast::LiteralValue<ast::TypedPhase>;
        // The branches must be discarded at compile time, since each alternative holds a different
        // value type. Integers pass through a double, which is exact up to 2^53 in magnitude.
        if constexpr (std::is_same_v<V, L::Integer>) {
          return SetExpr::Scalar{egraph::F64WithFinF64Ops(static_cast<double>(value.value.inner))};
        } else if constexpr (std::is_same_v<V, L::Float>) {
          return SetExpr::Scalar{egraph::F64WithFinF64Ops(value.value.inner)};
        } else if constexpr (std::is_same_v<V, L::String>) {
          return SetExpr::Str{value.value.inner};
        } else {
          return SetExpr::Bool{value.value.inner};
        }
      },
      literal.node);
}

}  // namespace

std::optional<LatexBQExpr> constraint_item_to_latex_text(const typing::Type& type) {
  if (const auto* label = type.get_if<typing::Type::CategoryLabel>()) {
    return category_label_values(label->name.inner);
  }
  // The bound itself stands for the set: a range with the literal bound 5 gives the scalar 5, and
  // one bounded by a variable gives that variable.
  if (const auto* range = type.get_if<typing::Type::RangeNat>()) {
    return constraint_family_to_latex(range->upper_bound->inner);
  }
  return std::nullopt;
}

namespace {
LatexBQExpr family_set_expr(const typing::Expr& expr);

// A child written out, under the text budget like every conversion for LaTeX.
LatexBQExpr family_set_child(const typing::ExprRef& child) {
  // Checked before the descent, so an oversized child is refused before its conversion starts.
  ast::refuse_written_out_past_budget(child);
  return family_set_expr(child->inner);
}
}  // namespace

LatexBQExpr constraint_family_to_latex(const typing::Expr& expr) {
  return ast::run_guarded([&] { return family_set_expr(expr); });
}

namespace {

// One level per nesting of tuples and arithmetic in the set.
LatexBQExpr family_set_expr(const typing::Expr& expr) {
  ast::RecursionStep step;
  // One unit per node visited: the tuple (a, b + 1) costs five, for the tuple, a, the sum, b and
  // 1.
  support::charge_text(1);
  if (const auto* literal = expr.get_if<typing::Expr::Literal>()) {
    return index_set_literal(literal->literal.inner);
  }
  if (const auto* fvar = expr.get_if<typing::Expr::FVar>()) return SetExpr::FVar{fvar->name};
  if (const auto* tuple = expr.get_if<typing::Expr::Tuple>()) {
    std::vector<SetExpr> items;
    items.reserve(tuple->components.size());
    for (const typing::ExprRef& c : tuple->components) items.push_back(family_set_child(c));
    return SetExpr::Tuple{std::move(items)};
  }
  if (const auto* labels = expr.get_if<typing::Expr::IterCategoryLabels>()) {
    return category_label_values(labels->name);
  }
  if (const auto* bin = expr.get_if<typing::Expr::OverloadedBinaryNumeric>()) {
    LatexBQExpr lhs = family_set_child(bin->lhs);
    return SetExpr::Bin{std::move(lhs), egraph::engine_op(bin->operator_.inner),
                        family_set_child(bin->rhs)};
  }
  return SetExpr::Str{ast::display_expr(expr)};
}

}  // namespace

// The condition is consumed, but the sets are copied out, because the caller passes the same list
// for each condition of a comprehension.
std::vector<LatexCondition> split_membership_condition(LatexCondition condition,
                                                       const std::vector<LatexBQExpr>& sets) {
  std::vector<LatexCondition> out;
  auto* member = std::get_if<LatexCondition::BelongTo>(&condition.node);
  if (!member) {
    out.push_back(std::move(condition));
    return out;
  }
  auto* tuple = std::get_if<SetExpr::Tuple>(&member->element.node);
  // With sets [S, T], (i, j) splits into i in S and j in T, each keeping the original `ext`. A
  // tuple of another length is not split and falls through as a whole.
  if (tuple && tuple->items.size() == sets.size()) {
    for (std::size_t k = 0; k < sets.size(); ++k) {
      out.push_back(LatexCondition{
          LatexCondition::BelongTo{std::move(tuple->items[k]), sets[k], member->ext}});
    }
    return out;
  }
  // A single set stands bare, not as a tuple of one: p with [S] gives p in S, while p with [S, T]
  // gives p in (S, T).
  SetExpr set = sets.size() == 1 ? sets.front() : SetExpr{SetExpr::Tuple{sets}};
  out.push_back(LatexCondition{
      LatexCondition::BelongTo{std::move(member->element), std::move(set), member->ext}});
  return out;
}

}  // namespace bq::latex
