#include "latex/expressions/refinement_seam.h"

namespace bq::latex {

// Expressions print as converted until the engine refinement is linked in here.
std::optional<LatexBQExpr> refined_for_rendering(const LatexBQExpr&) { return std::nullopt; }

}  // namespace bq::latex
