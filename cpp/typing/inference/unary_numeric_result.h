// The result of a unary numeric operator on one scalar: the fixed table that the unary rule
// applies to the scalars inside its operands, and that negating a float view uses directly.
#pragma once

#include <optional>

#include "ast/operators.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/type_terms.h"

namespace bq::typing {

struct UnaryNumericResult {
  Type type;
  UnaryNumericDict evidence;  // always the Scalar case, with the kind the operand counts as
};

// For a Scalar operand, a scalar of the operand's stage; a RangeNat operand counts as a static
// natural. Any other operand (taken as written, not normalised) has no result here.
std::optional<UnaryNumericResult> unary_numeric_result_kind(const Type& operand,
                                                            ast::UnaryNumericOp op);

}  // namespace bq::typing
