// The index sets of a constraint family's subscripts, as expressions of the engine-side LaTeX
// language, and the expansion of a family's membership conditions into one membership per
// subscript: a family over the keys of a total dictionary or the indices of an array then
// reads i\in S, j\in T rather than (i, j) in the keys.
#pragma once

#include <optional>
#include <vector>

#include "latex/expressions/expression_to_latex.h"
#include "typing/type_terms.h"

namespace bq::latex {

// The set a subscript of the type ranges over: the labels of a category label, the naturals
// below a range's bound (that bound converted); none for any other type.
std::optional<LatexBQExpr> constraint_item_to_latex_text(const typing::Type& type);
// Literals, free variables, tuples, category-label iterations and numeric binary operations
// as themselves; any other node as its printed text (a `Str`).
LatexBQExpr constraint_family_to_latex(const typing::Expr& expr);
// A membership of a tuple with one component per set becomes one membership per component;
// another membership takes the one set, or the tuple of the sets; `Let` and `SuchThat` stay.
std::vector<LatexCondition> split_membership_condition(LatexCondition condition,
                                                       const std::vector<LatexBQExpr>& sets);

// The index-set description of one dimension, by expression (always) or by type (none for a
// type that names no set), and the expansion by a complete list of descriptions.
inline LatexBQExpr index_set_description_of_set_expr(const typing::Expr& expr) {
  return constraint_family_to_latex(expr);
}
inline std::optional<LatexBQExpr> index_set_description_of_type(const typing::Type& type) {
  return constraint_item_to_latex_text(type);
}
inline std::vector<LatexCondition> expand_condition_by_index_sets(
    LatexCondition condition, const std::vector<LatexBQExpr>& descriptions) {
  return split_membership_condition(std::move(condition), descriptions);
}

}  // namespace bq::latex
