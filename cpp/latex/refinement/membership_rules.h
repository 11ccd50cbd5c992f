// Two rule sets of the LaTeX refinement that change how conditions and folds print:
// "membership_rules" marks a membership in a natural number (printed as the range below it)
// and turns the conjunction and disjunction of two streams into their intersection and union;
// "fold_rules" gives a fold over a non-jagged array or a dictionary the dimensions it runs
// over. Both read the typing facts of "typing_rules" (`type_of`, `is_natural`), which must be
// declared in the same instance first.
#pragma once

#include <vector>

#include "egraph/conversion.h"
#include "eqsat/egraph.h"
#include "eqsat/program.h"

namespace bq::latex {

// Each declares its rule set and adds its rules in order, stopping at the first refusal (the
// commands before it stay in the instance).
egraph::Declared build_membership_rules(eqsat::EGraph& g);
egraph::Declared build_fold_rules(eqsat::EGraph& g);

// (MkArrayDims (vec-of (Fixed e1) … (Fixed en))), or (MkArrayDims (vec-empty)).
eqsat::Expr array_dims_expr(std::vector<eqsat::Expr> dims);

}  // namespace bq::latex
