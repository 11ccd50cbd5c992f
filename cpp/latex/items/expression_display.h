// The one road of a model expression or type into LaTeX for the item, constraint and problem
// renderers: an expression is analysed on the engine for LaTeX and then rendered (refined
// first) at level 0; a type is converted into the engine-side type language and rendered.
#pragma once

#include "ast/latex_node.h"
#include "egraph/conversion_env.h"
#include "typing/type_terms.h"

namespace bq::latex {

// Under a clone of the environment; the caller's environment is unchanged.
ast::LatexNode display_typed_expression(const typing::ExprRef& expr,
                                        const egraph::LatexConversionEnv& env);
// A type term of the model as LaTeX (\mathbb{R}, \left\{0,\ldots ,N-1\right\}, ...), at
// level 0.
ast::LatexNode latex_render_expression_type(const typing::Type& type,
                                            const egraph::LatexConversionEnv& env);

}  // namespace bq::latex
