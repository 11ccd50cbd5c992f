// The LaTeX of an expression that is one plain term (a row's side `x[i, j]`, `y[j]`, `4`,
// `2.5 * x[0]`) or a short sum of them (`x[i] + x[j] - 1`), rendered from its conversion without
// the analysis and the refinement.
#pragma once

#include <optional>

#include "latex/expressions/expression_to_latex.h"

namespace bq::latex {

// The LaTeX that analysing, refining and rendering `expr` gives, when it is a plain term or a
// short sum of them: nothing otherwise (the caller takes the general road).
std::optional<LatexNode> plain_term_latex(const ast::AstExpr<ast::TypedPhase>& expr,
                                          const LatexConversionEnv& env);

// Whether `expr` is a side that plain_term_latex renders (its road aside).
bool latex_plain_side(const ast::AstExpr<ast::TypedPhase>& expr);

}  // namespace bq::latex
