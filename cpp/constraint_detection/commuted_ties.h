// A big-M tie written with its product's factors swapped (`y[i] <= b[i] * M`): the tie
// `y[i] <= M * b[i]` it is, stated as it is loaded. The SOS1 rules read only the second; the
// first became it only through the schedule's algebra, within a budget the other definitions
// share, so whether the tie took part in a record depended on the rows beside it.
#pragma once

#include <optional>

#include "constraint_detection/detection_records.h"
#include "model/namespace.h"

namespace bq::constraint_detection {

// `c <= x * M`, c an element of a decision variable, x one of a binary variable and M no
// element of a decision variable: the comparison `c <= M * x`; none for any other comparison.
std::optional<DetExpr> commuted_tie(const DetExpr& comparison, const model::Namespace& ns);

}  // namespace bq::constraint_detection
