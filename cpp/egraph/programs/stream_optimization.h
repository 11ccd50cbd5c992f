// Stream optimisation: one comprehension simplified on an engine instance of its own. Inside
// it, two variables bound to each other by a `Let` are merged, a `Let` whose sides are equal is
// dropped, and a last `Let` of the variable the comprehension concludes is inlined into the
// term; among merged variables extraction keeps the one with the smallest suffix. The caller's
// seed actions (the `type_of` facts of the comprehension's subexpressions) run before the
// schedules. The instance is a copy of one prepared per process with the rule sets, dropped
// within the call, and runs under limits sized for one comprehension, so a comprehension that
// would not settle ends as an ordinary failure.
//
// Every caller keeps its own comprehension when the call fails: a failure only means that
// nothing was simplified (`choose_optimised_comprehension`).
#pragma once

#include <vector>

#include "egraph/conversion.h"
#include "egraph/records.h"
#include "egraph/tree/interned_terms.h"
#include "eqsat/program.h"

namespace bq::egraph {

// On the detection universe. The comprehension is read; the seed actions are taken over.
Converted<Comprehension<PlainExtension>> build_stream_optimization(
    const Comprehension<PlainExtension>& comprehension, std::vector<eqsat::Action> seeds);
// The same for the LaTeX extension, on the expression universe.
Converted<Comprehension<LatexExtension>> build_stream_optimization_latex(
    const Comprehension<LatexExtension>& comprehension, std::vector<eqsat::Action> seeds);

// Whether the optimisation can change the comprehension at all: only `Let` conditions (in it,
// in the folds and comprehensions nested in it, or in the expressions its seed actions name)
// lead to merges; without one every class holds the one term inserted, and the comprehension
// comes back as it went in (a failure also gives it back). The binder conversion skips the
// engine instance then. The seeds need not be written to decide: `facts_mention_let` says
// whether the facts they would state hold a `Let` (TypingFacts::mention_let).
template <class X>
bool comprehension_may_simplify(const Comprehension<X>& comprehension, bool facts_mention_let);
// The same, the parts of the comprehension interned in `terms` read from their terms: a
// comprehension over a long listed domain is not written out to be looked at.
template <class X>
bool comprehension_may_simplify(const Comprehension<X>& comprehension, bool facts_mention_let,
                                const InternedTerms<X>& terms);

// The optimised comprehension when there is one, else the one given (the failure dropped).
template <class X>
Comprehension<X> choose_optimised_comprehension(Converted<Comprehension<X>> optimised,
                                                Comprehension<X> before) {
  if (optimised) return std::move(*optimised);
  return before;
}

}  // namespace bq::egraph
