// The binders of a declared item's indices: over which sets they run, printed
// \forall i\in \left\{0,\ldots ,N-1\right\},\;\forall j\in ... Each function gives nothing
// (not an empty node) for an item without indices.
#pragma once

#include <optional>

#include "latex/items/index_names.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"

namespace bq::latex {

// The range binder of one index over a size expression.
ast::LatexNode dimension_binder_latex(const IndexName& name, const typing::ExprRef& dimension,
                                      const egraph::LatexConversionEnv& env);
// One key component of a dictionary: a size (its range binder) or a type (\forall i\in T).
ast::LatexNode latex_render_with_analysis(const IndexName& name,
                                          const model::TotalDictKeyKind& kind,
                                          const egraph::LatexConversionEnv& env);
// One component of a key-set tuple: an iteration over a category label's values, or a component
// typed as a static binary or natural scalar or a natural range; nothing for anything else.
std::optional<ast::LatexNode> key_component_binder_latex(const IndexName& name,
                                                         const typing::ExprRef& component,
                                                         const egraph::LatexConversionEnv& env);

std::optional<ast::LatexNode> decision_var_binders_latex(const model::DecisionVar& var,
                                                         const egraph::LatexConversionEnv& env);
std::optional<ast::LatexNode> placeholder_binders_latex(const model::Placeholder& placeholder,
                                                        const egraph::LatexConversionEnv& env);

}  // namespace bq::latex
