/*
 * Displays an expression by the first road that serves it: a chain from records, then a plain
 * term, then the analysis followed by the general rendering. All three work under one environment,
 * derived from the caller's to avoid the expression's free names.
 */
#include "latex/items/expression_display.h"

#include <utility>

#include "egraph/tree/to_bq_expr.h"
#include "latex/expressions/avoided_names.h"
#include "latex/expressions/chain_from_records.h"
#include "latex/expressions/expression_to_latex.h"
#include "latex/expressions/plain_term.h"
#include "latex/refinement/refinement.h"
#include "latex/types/type_to_latex.h"
#include "support/background_release.h"

namespace bq::latex {

LatexNode display_typed_expression(const typing::ExprRef& expr, const LatexConversionEnv& env) {
  const LatexConversionEnv own = env_avoiding_free_names(env, expr->inner);
  if (std::optional<LatexNode> chain = chain_latex_from_records(expr->inner, own))
    return std::move(*chain);
  if (std::optional<LatexNode> term = plain_term_latex(expr->inner, own)) return std::move(*term);
  LatexBQExpr analysed = run_latex_analysis_rules(own, *expr);
  // Declared after `analysed`, so it is destroyed first, while the expression it refers to still
  // exists.
  const support::ReleaseInBackgroundOnUnwind abandoned(analysed);  // stopped by Ctrl-C
  return expression_to_latex(analysed, own, 0);
}

LatexNode latex_render_expression_type(const typing::Type& type, const LatexConversionEnv& env) {
  LatexBQType converted =
      egraph::convert_type_annotation_4(type, egraph::clone_conversion_env(env));
  return render_latex_type(converted, env, 0);
}

}  // namespace bq::latex
