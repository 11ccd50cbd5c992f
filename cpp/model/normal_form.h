// The normal form of a constraint for its analyses: a comparison of two float scalars, or a
// family of such comparisons over an explicit domain. A comparison of whole collections turns
// into a family over the collection's elements (the stream itself, the indices of the array,
// the keys of the dictionary) with a generated lambda comparing corresponding elements.
#pragma once

#include <variant>

#include "ast/located.h"
#include "model/constraint.h"
#include "typing/views/scalar_views.h"

namespace bq::model {

struct NormalSimple {
  ast::Located<ConstraintSense> sense;
  typing::FloatExpression left;
  typing::FloatExpression right;
};

struct NormalConstraintBody {
  std::variant<NormalSimple, ComparisonFamily> node;  // Simple, Family
};

// Parameters are named x for stream elements; indices and keys take i, j, k, l, m, n in turn
// (a seventh is i again). Never fails on a constraint built by the constructors.
NormalConstraintBody normalize_constraint(const ConstraintBody& body);

}  // namespace bq::model
