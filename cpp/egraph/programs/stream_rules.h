// Comprehensions on engine instances: their engine form, (MkComprehension term conditions)
// with the conditions as a cons list, read back from extracted terms; and the four rule sets
// of the stream optimisation. "comprehension" starts the analysis of the focused
// comprehension and prices every variable node at its suffix; "equate-vars" merges the two
// variables of an asserted `Let` between variables; "remove-identical" drops list cells whose
// `Let` has both sides in one class; "inline-trailing-assignments" inlines a last `Let` of the
// concluded variable. They need the relations `focus`, `concludes`, `assertMany` and `assert`.
#pragma once

#include "egraph/conversion.h"
#include "egraph/records.h"
#include "eqsat/egraph.h"
#include "eqsat/program.h"
#include "eqsat/term_dag.h"

namespace bq::egraph {

eqsat::Expr comprehension_to_engine_expr(const Comprehension<PlainExtension>& c);
eqsat::Expr comprehension_to_engine_expr_latex(const Comprehension<LatexExtension>& c);
// `UnexpectedTerm` "Comprehension" for another head, `ArityMismatch` ("Comprehension", 2) for
// another child count, else the errors of the term and condition decoders unchanged.
Converted<Comprehension<PlainExtension>> engine_term_to_comprehension(const eqsat::TermDag& dag,
                                                                      eqsat::TermId id);
Converted<Comprehension<LatexExtension>> engine_term_to_comprehension_latex(
    const eqsat::TermDag& dag, eqsat::TermId id);

// Each declares its rule set plainly (a second call fails) and adds its unnamed rules.
EngineResult build_comprehension_rules(eqsat::EGraph& egraph);
EngineResult build_equate_vars_rules(eqsat::EGraph& egraph);
EngineResult build_remove_identical_rules(eqsat::EGraph& egraph);
EngineResult build_inline_trailing_assignments_rules(eqsat::EGraph& egraph);

}  // namespace bq::egraph
