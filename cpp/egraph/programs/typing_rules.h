// The engine-side typing vocabulary: the function `type_of` (expression to type, the last
// value set wins), `element_of` (type to the type of its elements) and the relations
// `is_natural`, `is_static_scalar`, `is_scalar` over types, with the rule set
// "typing_rules" that classifies type terms; and "approx_typing_rules", which types every
// length-along-an-axis call as a static natural. The types themselves arrive as seed actions
// (tree/typing_facts.h).
#pragma once

#include "egraph/conversion.h"
#include "eqsat/egraph.h"

namespace bq::egraph {

// The five declarations (plain: a second call fails at `type_of`), the tolerant rule set and
// its nine unnamed rules.
Declared build_typing_rules(eqsat::EGraph& egraph);
// After build_typing_rules; the rule set is declared plainly (a second call fails).
Declared build_approx_typing_rules(eqsat::EGraph& egraph);

}  // namespace bq::egraph
