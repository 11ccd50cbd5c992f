// The short English phrase beside each declared item ("a binary decision variable", "a
// dictionary of placeholders in " and its set, ...), word for word, and the sets placeholders
// take their values from.
#pragma once

#include <optional>
#include <string_view>

#include "ast/latex_node.h"
#include "egraph/conversion_env.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"
#include "model/simple_items.h"

namespace bq::latex {

// "binary", "integer", "continuous", "semi-integer", "semi-continuous".
std::string_view decision_var_kind_word(model::DecisionVarKind kind);

ast::LatexNode decision_var_description_latex(const model::DecisionVar& var);
ast::LatexNode placeholder_description_latex(const model::Placeholder& placeholder,
                                             const egraph::LatexConversionEnv& env);
// The declared type (a scalar, an array, a dictionary) and the element type, as sets.
ast::LatexNode placeholder_type_latex(const model::Placeholder& placeholder,
                                      const egraph::LatexConversionEnv& env);
ast::LatexNode placeholder_element_type_latex(const model::Placeholder& placeholder,
                                              const egraph::LatexConversionEnv& env);
// The label's own description as \text{...}; nothing without one.
std::optional<ast::LatexNode> category_label_description_latex(const model::CategoryLabel& label);

}  // namespace bq::latex
