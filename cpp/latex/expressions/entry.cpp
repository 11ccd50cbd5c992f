// The entries of the expression renderer: refine then render, and the LaTeX form of a model
// expression (its own custom LaTeX, or its conversion rendered).
#include <utility>

#include "ast/expr.h"
#include "ast/latex_print.h"
#include "egraph/tree/latex_binding.h"
#include "egraph/tree/to_bq_expr.h"
#include "latex/expressions/avoided_names.h"
#include "latex/expressions/chain_from_records.h"
#include "latex/expressions/expression_to_latex.h"
#include "latex/expressions/refinement_seam.h"

namespace bq::latex {

// Refinement is optional: an empty result from refined_for_rendering means expr is rendered as it
// stands, at the same level and in the same env.
LatexNode expression_to_latex(const LatexBQExpr& expr, const LatexConversionEnv& env,
                              unsigned level) {
  if (std::optional<LatexBQExpr> refined = refined_for_rendering(expr))
    return render_latex_expr(*refined, env, level);
  return render_latex_expr(expr, env, level);
}

namespace {

// Custom LaTeX wins over everything else and is returned before any environment is built or
// conversion run.
template <class P>
LatexNode latex_form(const ast::AstExpr<P>& expr, const LatexConversionEnv& env) {
  if (const auto& custom = egraph::node_latex_metadata(expr).custom_latex()) return **custom;
  // The chain walk, the conversion and the final rendering must all share this environment, so
  // that they avoid the same free names.
  const LatexConversionEnv own = env_avoiding_free_names(env, expr);
  LatexBQExpr converted;
  // Only the LatexPhase instantiation tries the chain route; if constexpr drops the other branch,
  // so each phase compiles with just its own converter.
  if constexpr (std::is_same_v<P, ast::LatexPhase>) {
    // A chain result is already refined and rendered, so it skips expression_to_latex; an empty
    // one falls through to the full conversion.
    if (std::optional<LatexNode> chain = chain_latex_from_records(expr, own))
      return std::move(*chain);
    converted = egraph::expression_to_bq_expr_5(expr, own);
  } else {
    converted = egraph::expression_to_bq_expr_4(expr, own);
  }
  return expression_to_latex(converted, own, 0);
}

}  // namespace

LatexNode expr_latex_form(const ast::AstExpr<ast::LatexPhase>& expr,
                          const LatexConversionEnv& env) {
  return latex_form(expr, env);
}
LatexNode expr_latex_form(const ast::AstExpr<ast::TypedPhase>& expr,
                          const LatexConversionEnv& env) {
  return latex_form(expr, env);
}

// Starts from a default LatexContext, so no caller's settings apply, and wraps the form in display
// math before printing.
support::ChunkedText expression_latex_text(const ast::AstExpr<ast::LatexPhase>& expr) {
  const LatexConversionEnv env = egraph::latex_conversion_env_new(egraph::LatexContext{});
  return ast::latex_document_text(
      LatexNode{LatexNode::DisplayMath{LatexRef(expr_latex_form(expr, env))}});
}

}  // namespace bq::latex
