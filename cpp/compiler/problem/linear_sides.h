// The OMMX function of a constraint's difference of sides built straight into a family's term
// list when both sides are linear trees the record difference does not take: sums, differences,
// negations, products with constants and quotients by them (`a + b - c == d`, `x <= c * y`,
// `2 * x + 3 <= y`), each variable met once in the whole difference. Each node is converted as
// the general conversion converts it (an Add chain as the fold of its terms' additions, a product
// as the fold of its factors' products, a quotient as the product by the divisor's inverse),
// with the algebra's rules for zero, constants and the constant term, so the function is the
// one function_to_ommx gives for the oriented difference, field for field. Anything else (a
// variable met twice, a product of two variables, another operator, a coefficient the algebra
// refuses, a very deep or long tree) is left to the general conversion, which also reports the
// failures.
#pragma once

#include <optional>

#include "values/function_arith.h"
#include "values/function_repr.h"
#include "values/record_difference.h"

namespace bq::compiler {

// The difference `left - right` (`right - left` for >=): its kind and constant, a linear
// function's terms appended to `terms` ascending by id. Nothing, with `terms` as it was, when
// the general conversion must decide.
std::optional<values::RecordDifference> linear_difference(values::ConstraintSense sense,
                                                          const values::FunctionRepr& left,
                                                          const values::FunctionRepr& right,
                                                          values::TermList& terms);

}  // namespace bq::compiler
