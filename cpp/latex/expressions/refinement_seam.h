// The one place where the expression renderer asks for a refinement: the refined expression,
// or none when the refinement fails (the caller then renders the expression as it is).
#pragma once

#include <optional>

#include "latex/expressions/expression_to_latex.h"

namespace bq::latex {

std::optional<LatexBQExpr> refined_for_rendering(const LatexBQExpr& expr);

}  // namespace bq::latex
