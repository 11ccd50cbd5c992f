// A decision variable's value set (\mathbb{R}, \left\{0,1\right\}, ...) and the line of its
// bounds (lower \leq x_{i} \leq upper), each bound written as the bound of one element.
#pragma once

#include <optional>
#include <vector>

#include "latex/items/index_names.h"
#include "model/parameters/decision_variable.h"

namespace bq::latex {

ast::LatexNode decision_var_domain_latex(const model::DecisionVar& var);
// Nothing for a binary variable.
std::optional<ast::LatexNode> decision_var_bounds_latex(const model::DecisionVar& var,
                                                        const egraph::LatexConversionEnv& env);
// One bound under the given index names: a scalar as it is, an array or dictionary subscripted
// by the names, a function's body with the names in place of its parameters.
ast::LatexNode decision_var_bound_latex(const model::DecisionVarBound& bound,
                                        const std::vector<IndexName>& names,
                                        const egraph::LatexConversionEnv& env);

}  // namespace bq::latex
