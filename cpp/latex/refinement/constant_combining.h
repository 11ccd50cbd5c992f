// The constant combining of the LaTeX refinement, and the membership typing that its
// approximate typing adds. "constant_combining_rules" regroups sums and differences so that
// numeric constants meet and are combined, absorbs negations into the operators, and makes
// every negative numeric literal cost 1000 in extraction, so that a - 3 prints where a + (-3)
// was written and -(2a) where -2·a was. The two membership typing rules type the element of a
// membership condition (a static natural below a natural number, otherwise the element type
// of the set's type).
#pragma once

#include "egraph/conversion.h"
#include "eqsat/egraph.h"

namespace bq::latex {

// Declares the rule set and adds its thirteen commands, stopping at the first refusal.
egraph::Declared build_constant_combining_rules(eqsat::EGraph& g);
// Adds the two rules to "approx_typing_rules", which must be declared already (a refusal
// otherwise); declares nothing itself.
egraph::Declared add_approx_membership_typing_rules(eqsat::EGraph& g);

}  // namespace bq::latex
