// Constraint definitions that repeat an earlier one under their name: the same constraint added
// twice, or an equal one built apart. Both stay in the problem, but they compile to the same
// instances with the same ids, so a compile holds them once and detection reads them once.
#pragma once

#include <vector>

#include "model/problem.h"

namespace bq::model {

// One flag per definition under one name, as registered: set where an earlier definition under
// the name is the same constraint (`same_constraint`).
std::vector<bool> repeated_among(const ConstraintDefinitions& definitions);
// Those flags appended to `repeated`, name after name in the order of `constraint_map`.
void append_repeated_among(const ConstraintDefinitions& definitions, std::vector<bool>& repeated);

}  // namespace bq::model
