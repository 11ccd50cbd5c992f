// The conditions of a constraint family's quantifier, from its domain stream: converted for
// the bound variables, expanded by index sets where the domain is the keys of a total
// dictionary or the indices of an array, then simplified on engine instances (stream
// optimisation, refinement), each step falling back to its input when it fails.
#pragma once

#include "egraph/tree/to_bq_expr.h"
#include "latex/expressions/expression_to_latex.h"
#include "model/constraint.h"

namespace bq::latex {

egraph::Comprehension<egraph::LatexExtension> family_domain_comprehension(
    const model::ComparisonFamily& family, const egraph::VarPattern& pattern,
    const LatexConversionEnv& env);

}  // namespace bq::latex
