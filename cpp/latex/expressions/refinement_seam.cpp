#include "latex/expressions/refinement_seam.h"

#include "latex/refinement/refinement.h"

namespace bq::latex {

// Approximate typing on: it settles lengths and memberships the full typing leaves open.
std::optional<LatexBQExpr> refined_for_rendering(const LatexBQExpr& expr) {
  egraph::Converted<LatexBQExpr> refined = refine_for_latex(expr, true);
  if (!refined) return std::nullopt;
  return std::move(*refined);
}

}  // namespace bq::latex
