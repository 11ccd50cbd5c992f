// Whether two declarations declare the same item: what they declare (name, representation,
// data type or kind, bounds, definition) agrees, expressions compared without their spans.
// Documentation (description, custom LaTeX), `save_in_ommx` and source locations take no part.
#pragma once

#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"
#include "model/simple_items.h"

namespace bq::model {

bool same_declaration(const Placeholder& a, const Placeholder& b);
bool same_declaration(const DecisionVar& a, const DecisionVar& b);
bool same_declaration(const NamedExpr& a, const NamedExpr& b);

}  // namespace bq::model
