// Engine instances of the two universes. Each creation makes a fresh extended instance,
// registers the finite-float sort and runs the universe's whole declaration sequence on it;
// the prepared steps are computed once per process and universe, no instance is copied.
#pragma once

#include <vector>

#include "egraph/conversion.h"
#include "egraph/declarations.h"
#include "egraph/sort_resolution.h"

namespace bq::egraph {

// The expression universe (LaTeX refinement and analysis).
Converted<eqsat::EGraph> new_expr_universe_egraph();
// The detection universe (constraint detection, stream optimisation of plain expressions).
// `rules_put_off`: the vocabulary's rules are built and compiled when a run first needs them
// (eqsat's set_deferred_rule_compiles), for an instance prepared once and copied.
Converted<eqsat::EGraph> new_egraph_with_vocabulary(bool rules_put_off = false);
Converted<eqsat::EGraph> new_universe_egraph(Universe universe, bool rules_put_off = false);

// The declaration sequence on a given instance; stops at the first failing step.
Declared declare_expression_vocabulary(eqsat::EGraph& egraph);
Declared declare_detection_vocabulary(eqsat::EGraph& egraph);
Declared declare_vocabulary(eqsat::EGraph& egraph, Universe universe);

// The prepared sequence: 53 steps for the expression universe, 61 for detection (made from the
// table written from them, vocabulary_table.h, but on the general road).
const std::vector<DeclarationStep>& universe_declaration_steps(Universe universe);
// The detection universe's steps made from the item definitions, each call anew: what the table
// is written from.
std::vector<DeclarationStep> detection_steps_from_definitions();

}  // namespace bq::egraph
