// The one-line displays of single declared items (their `_repr_latex_`): "$$", the item's
// declaration, "$$". The environment comes from the caller (custom LaTeX of the item itself
// registered); each body works on clones of it.
#pragma once

#include <string>

#include "egraph/conversion_env.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"
#include "model/simple_items.h"
#include "support/chunked_text.h"

namespace bq::latex {

// $$N\in \mathbb{N}$$, or $$d,\text{a }1\text{-dim array of placeholders with elements in }...$$
std::string placeholder_repr_latex(const model::Placeholder& placeholder,
                                   const egraph::LatexConversionEnv& env);
// $$x\in \left\{0,1\right\},\quad \text{a binary decision variable}$$
std::string decision_var_repr_latex(const model::DecisionVar& var,
                                    const egraph::LatexConversionEnv& env);
// $$y = D$$, the description right after D.
std::string named_expr_repr_latex(const model::NamedExpr& item,
                                  const egraph::LatexConversionEnv& env);

// The environment of a single item: its name stands for its custom LaTeX when it has one.
egraph::LatexConversionEnv single_item_latex_env(support::Symbol name,
                                                 const std::optional<std::string>& custom_latex);

// "$$" around the printed node.
std::string display_math_text(ast::LatexNode content);
// The same for a display as long as a whole expression, handed on in chunks.
support::ChunkedText display_math_document(ast::LatexNode content);

}  // namespace bq::latex
