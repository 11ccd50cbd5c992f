// The basic algebra of the engine-side language: the rule set "BASIC_ALGEBRAIC_RULES" with 80
// unnamed rewrites and bidirectional rewrites (comparisons, addition, negation and
// subtraction, multiplication, division and reciprocals, sums and products over folds,
// powers, idempotent unary operators, max and min, boolean connectives). Sixteen carry side
// conditions on `type_of` (typing rules) and on `positive` and `non_zero` (declared by
// constraint detection, asserted by the bound analysis), which must exist first.
#pragma once

#include "egraph/conversion.h"
#include "eqsat/egraph.h"

namespace bq::egraph {

// The rule set (declared plainly: a second call fails before adding anything), then the rules
// R1 to R80 in order; the first refused rule ends it, the earlier ones stay. Under rule
// compiles put off, the rules are built when a run first needs them.
Declared build_basic_algebraic_rules(eqsat::EGraph& egraph);

}  // namespace bq::egraph
