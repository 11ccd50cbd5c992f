// Combining the shapes of array types entry by entry. An entry is InferredFromData (no type)
// or Specified with the located type that indexes the axis; two specified entries combine
// only when their types are equivalent, and then the first entry (with its span) is kept.
#pragma once

#include <optional>

#include "typing/type_terms.h"

namespace bq::typing {

// Strict: two inferred entries, or two equivalent specified ones (the meet of array types).
std::optional<DimSpec> unify_shape_entries(const DimSpec& a, const DimSpec& b);
// Lenient: an inferred entry takes the other one (the join of array types, broadcasting).
std::optional<DimSpec> merge_shape_entries(const DimSpec& a, const DimSpec& b);

// Whole shapes, entry by entry with the combiners above; absent for different lengths or at
// the first pair without a combination.
std::optional<Shape> meet_shape_dims(const Shape& a, const Shape& b);
// The lenient merge: also the shape two tensor operands of a binary numeric operator share.
std::optional<Shape> join_shape_dims(const Shape& a, const Shape& b);

// Same length, and entry by entry both inferred or both specified with equivalent types.
bool shapes_equal(const Shape& a, const Shape& b);

}  // namespace bq::typing
