// Evaluated values shown as expressions, for messages about expressions in which bound
// variables already hold values. Values with a literal form become that expression; the
// others become a free variable named by a placeholder text ("<dictionary>", "<set>", ...).
#pragma once

#include <cstdint>

#include "compiler_ir/rebuild.h"
#include "numbers/number.h"
#include "values/value.h"

namespace bq::evaluation {

// `depth` counts the lambdas entered so far: a symbolic variable made at depth L reads back
// as the bound variable depth - L - 1. Never fails.
compiler_ir::RebuiltExpr value_to_expression(std::uint64_t depth, const values::Value& value);

// The literal of a number (integer or float kept), without span.
compiler_ir::RebuiltExpr number_literal_node(numbers::Number number);

}  // namespace bq::evaluation
