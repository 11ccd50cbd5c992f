// One constraint as LaTeX. A single comparison prints its two sides and the sign; a family
// prints its comparison in the function's bound variables, then the quantifier over them and
// the conditions that describe its domain:
//   x_{i}\leq 1\quad \forall i\;\text{s.t.}\;i\in \left\{0,\ldots ,N-1\right\}
// The conditions come from the domain's conversion, expanded by the index sets of a total
// dictionary's keys or an array's indices, then simplified by the stream optimisation and
// the refinement rules; a step that fails leaves its input as it was.
#pragma once

#include <string>

#include "ast/latex_node.h"
#include "egraph/conversion_env.h"
#include "model/constraint.h"
#include "support/chunked_text.h"

namespace bq::latex {

// The sign of a single comparison: =, \geq or \leq.
ast::LatexNode latex_constraint_sense_sign(model::ConstraintSense sense);

// Never fails, never changes the environment.
ast::LatexNode render_constraint_latex(const model::Constraint& constraint,
                                       const egraph::LatexConversionEnv& env);
// $$\text{c}\colon \quad B$$ for a constraint c whose body renders as B (its description is
// not shown).
support::ChunkedText constraint_repr_latex(const model::Constraint& constraint,
                                           const egraph::LatexConversionEnv& env);

}  // namespace bq::latex
