// The indices of a declared item: how many it has, their names (after the parameters of a
// function bound when one fits, else the defaults, made distinct from the names in use) and
// the item's symbol subscripted by them ({x}_{i,j}).
#pragma once

#include <cstddef>
#include <vector>

#include "latex/items/index_names.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"

namespace bq::latex {

// The shape's length, or the key arity (components of tuple keys, else 1).
std::size_t decision_var_index_count(const model::DecisionVar& var);
// The number of dimensions of an array, or the key arity of a dictionary.
std::size_t placeholder_index_count(const model::Placeholder& placeholder);

std::vector<IndexName> decision_var_index_names(const model::DecisionVar& var,
                                                const egraph::LatexConversionEnv& env);
std::vector<IndexName> placeholder_index_names(const model::Placeholder& placeholder,
                                               const egraph::LatexConversionEnv& env);

ast::LatexNode decision_var_symbol_latex(const model::DecisionVar& var,
                                         const egraph::LatexConversionEnv& env);
ast::LatexNode placeholder_symbol_latex(const model::Placeholder& placeholder,
                                        const egraph::LatexConversionEnv& env);

}  // namespace bq::latex
