// Whether a problem holds an expression that a walk unaware of shared sub-expressions could not
// take: one whose tree written out costs far more than its cells (ast/expanded_size.h), as 40
// rounds of `e = e + e` in Python do. Typing, lowering and evaluation share such work; what
// cannot (constraint detection converts trees into engine terms) asks here first.
#pragma once

#include "model/problem.h"

namespace bq::model {

// Looks at every named expression's body and every constraint's sides, or a family's domain
// and body; each shared cell once.
bool problem_expands_far_beyond_its_cells(const Problem& problem);

}  // namespace bq::model
