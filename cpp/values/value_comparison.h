// Deciding a comparison without decision variables: two scalars, a scalar against every
// element of an array, stream or dictionary, two arrays element by element, two dictionaries
// key by key, or two category-label values for equality. A comparison over a container holds
// when it holds for every element; the walk stops at the first element that fails it (later
// elements are never produced) and holds vacuously for an empty container.
#pragma once

#include "ast/operators.h"
#include "typing/evidence/operator_dicts.h"
#include "values/value.h"

namespace bq::values {

EvalResult<bool> compare_values(const typing::StaticComparisonCase& comparison,
                                ast::ComparisonOp op, Value lhs, Value rhs);

}  // namespace bq::values
