// The positions a slice with bounds selects on one axis of a decision variable, written as the
// conditions of a family over a fresh index: the positions the compiler selects on a tensor
// axis (from the start by the step, below the stop and the length for a positive step, above
// the stop for a negative one), as the axis's positions filtered by comparisons with the
// slice's own bounds, so that the family names the selected elements whatever the data and the
// index ranges over the axis as a whole view's does.
#pragma once

#include <optional>
#include <vector>

#include "constraint_detection/detection_records.h"

namespace bq::constraint_detection {

// The conditions that keep, of the positions `index` of an axis of `length` elements (the
// family's `index ∈ length`, which comes first), those `slice` selects. The step must be
// absent or a non-zero integer literal; a bound may be any expression but a negative literal
// (the compile refuses a negative bound or a step of 0 before any hint is read). None for any
// other slice.
std::optional<std::vector<DetCondition>> slice_position_filters(const DetExpr::Slice& slice,
                                                                const DetExpr& length,
                                                                egraph::Var index);

}  // namespace bq::constraint_detection
