// Bound variables that never print as an item of the text. A variable bound under a name that
// the text also shows for an item (a free variable, a category label, any item a problem's
// display declares) gets a suffix of at least 1, so a family over lambda i: x[i] <= i, where
// the last i is an item, prints {x}_{{i}_{1}}\leq i\quad \forall {i}_{1}. Suffixes are counted
// per name by the environment; these raise the count of each avoided name to 1 at least.
#pragma once

#include <unordered_set>

#include "latex/expressions/expression_to_latex.h"

namespace bq::latex {

LatexConversionEnv env_avoiding_names(const LatexConversionEnv& env,
                                      const std::unordered_set<support::Symbol>& names);
// Avoids the names the expression shows for its free variables and category labels.
LatexConversionEnv env_avoiding_free_names(const LatexConversionEnv& env,
                                           const ast::AstExpr<ast::TypedPhase>& expr);
LatexConversionEnv env_avoiding_free_names(const LatexConversionEnv& env,
                                           const ast::AstExpr<ast::LatexPhase>& expr);

}  // namespace bq::latex
