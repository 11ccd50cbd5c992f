// The layout operations of the expression renderer that render expressions: one condition of
// a fold or comprehension, a membership (a natural number n as the set {0, ..., n-1}), the
// predecessor and the limits of a range, subscript and superscript lists, and a fold over all
// elements of its body written with an index vector.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "ast/leaf.h"
#include "latex/expressions/expression_to_latex.h"

namespace bq::latex {

// Let: lhs "=" rhs; BelongTo: a membership, natural exactly when its kind is Natural;
// SuchThat: the expression.
LatexNode render_latex_condition(const LatexCondition& condition, const LatexConversionEnv& env);
// element \in set; with the natural flag the set part is \left\{0,\ldots ,set-1\right\}.
LatexNode render_latex_membership(const LatexBQExpr& element, const LatexBQExpr& set, bool natural,
                                  const LatexConversionEnv& env);
// A membership whose natural flag is read from the set: an item recorded as Natural, a
// literal that is a whole number ≥ 0, a length along an axis or a category-label count.
LatexNode render_latex_belong_to(const LatexBQExpr& element, const LatexBQExpr& set,
                                 const LatexConversionEnv& env);
bool latex_set_is_natural(const LatexBQExpr& set, const LatexConversionEnv& env);
// The expression minus 1, refined (so a literal n gives n-1 as a number) and rendered.
LatexNode render_latex_predecessor(const LatexBQExpr& expr, const LatexConversionEnv& env,
                                   unsigned level);
// The first and last element of range(n) or range(start, stop); none for anything else.
std::optional<std::pair<LatexNode, LatexNode>> latex_range_bounds(const LatexBQExpr& expr,
                                                                  const LatexConversionEnv& env);
// The base with the subscripts, then the superscripts attached (each list comma-separated, its
// items at level 0); both lists are emptied.
LatexNode latex_attach_scripts(LatexNode base, std::vector<const LatexBQExpr*>& subscripts,
                               std::vector<const LatexBQExpr*>& superscripts,
                               const LatexConversionEnv& env);
// \sum _{\vec{\imath }}{{{\left(body\right)}}_{\vec{\imath }}}: the reduction of all elements of
// the body, its index vector subscripted by the suffix a fresh "i" would get here.
LatexNode render_latex_unranged_fold(ast::OverloadedFoldOp op, const LatexBQExpr& body,
                                     const LatexConversionEnv& env, unsigned level);
// The big operator of a fold operator (\sum, \prod, \min, \max).
LatexNode latex_fold_operator(ast::OverloadedFoldOp op, std::optional<LatexNode> lower,
                              std::optional<LatexNode> upper, LatexNode body);

}  // namespace bq::latex
