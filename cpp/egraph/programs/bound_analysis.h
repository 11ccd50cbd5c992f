// Bound analysis: the rule set "BOUND_ANALYSIS" with the functions `lower_bound` and
// `upper_bound` (expression to finite float, merged to the tightest value) and thirty named
// rules that derive numeric bounds of scalar expressions (constants, comparisons with
// constants, interval arithmetic over negation, addition, subtraction and multiplication),
// order facts (`have` of comparison terms: constants, bounds, transitivity) and the sign
// relations `positive`, `negative` and `non_zero`. Needs `type_of` and `is_scalar` (typing
// rules), `have` (fact relations) and the three sign relations declared first.
#pragma once

#include "egraph/conversion.h"
#include "eqsat/egraph.h"

namespace bq::egraph {

// The rule set (declared plainly: a second call fails before adding anything), the two
// functions, then rules 1 to 30 in order; the first refused step ends it.
Declared build_bound_analysis_rules(eqsat::EGraph& egraph);

}  // namespace bq::egraph
