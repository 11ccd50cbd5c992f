// Constant folding: the rule set "CONSTANT_FOLDING" with 39 unnamed rewrites that put an
// operator over literals into the class of the literal of its value: arithmetic, comparisons
// and one-argument functions of scalars (computed by the finite-float primitives, so a
// non-finite result or an argument outside the domain leaves the term unfolded), and the
// boolean connectives over bool literals.
#pragma once

#include "egraph/conversion.h"
#include "eqsat/egraph.h"

namespace bq::egraph {

// The rule set is declared plainly: a second call fails before adding anything.
Declared build_constant_folding_rules(eqsat::EGraph& egraph);

}  // namespace bq::egraph
