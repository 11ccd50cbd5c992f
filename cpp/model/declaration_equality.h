// Whether two declarations declare the same item: what they declare (name, representation,
// data type or kind, bounds, definition) agrees, expressions compared without their spans.
// Documentation (description, custom LaTeX), `save_in_ommx` and source locations take no part.
// Constraints and problems compare their descriptions too (category labels are compared whole).
#pragma once

#include "model/constraint.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"
#include "model/problem.h"
#include "model/simple_items.h"

namespace bq::model {

bool same_declaration(const Placeholder& a, const Placeholder& b);
bool same_declaration(const DecisionVar& a, const DecisionVar& b);
bool same_declaration(const NamedExpr& a, const NamedExpr& b);

// Name, description and body: the same sense and sides, or the same domain and function.
bool same_constraint(const Constraint& a, const Constraint& b);

// Name, sense, objective, the declared items by name (in any order), the constraints under
// each name in order, and the description.
bool same_problem(const Problem& a, const Problem& b);

}  // namespace bq::model
