// A comparison written with its bound moved to the left (`x[i] + x[i + 1] - 1 <= 0`, `S - 1 ==
// 0`) or negated (`-x[i] - x[i + 1] >= -1`): the side `S <= 1` (or `S == 1`) it is, stated as
// it is loaded. Only the schedule's
// rewriting would move the literal back, within a budget that the other definitions share:
// whether such rows got hints depended on how many rows there were beside them, and on the
// road that left some of those out.
#pragma once

#include <optional>

#include "constraint_detection/detection_records.h"
#include "eqsat/program.h"

namespace bq::constraint_detection {

// `S - a <= b` or `S - a == b`, `a` and `b` literals adding up to exactly 1: S, the left of
// the subtraction; none for any other comparison.
const DetExpr* moved_bound_sum(const DetExpr& comparison);

// The comparison `S <= 1` (or `S == 1`) of the same sense as `comparison`, S as an engine
// expression.
eqsat::Expr side_of_moved_bound(const DetExpr& comparison, eqsat::Expr sum);

// `-t1 - t2 - ... >= -1` or `-(S) >= -1` (`== -1` too), the negated terms at most 64: S, the
// sum `t1 + t2 + ...` added from the left as written, or the negated sum; none otherwise.
std::optional<DetExpr> negated_bound_sum(const DetExpr& comparison);

// The comparison `S <= 1` (or `S == 1`) that `comparison`, `-S >= -1` (or `-S == -1`), is.
eqsat::Expr side_of_negated_bound(const DetExpr& comparison, eqsat::Expr sum);

}  // namespace bq::constraint_detection
