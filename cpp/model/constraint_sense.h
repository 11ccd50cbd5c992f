// The sense of a constraint and its relation to the comparison operators: `==`, `<=` and `>=`
// have one; `!=`, `<` and `>` have none and cannot define a constraint.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ast/conversion_error.h"
#include "ast/operators.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::model {

enum class ConstraintSense : std::uint8_t {
  EQUAL = 0,
  LESS_THAN_EQUAL = 1,
  GREATER_THAN_EQUAL = 2
};

// "EQUAL", "LESS_THAN_EQUAL", "GREATER_THAN_EQUAL": the texts of constraints and problems.
std::string_view constraint_sense_text(ConstraintSense sense);

// InvalidConstraintSense holding the operator for `!=`, `<` and `>`.
std::expected<ConstraintSense, ast::ConversionError> constraint_sense_of(ast::ComparisonOp op);
ast::ComparisonOp comparison_operator_of(ConstraintSense sense);

// Debug form: `Equal`, `LessThanEq`, `GreaterThanEq`.
void debug_fmt(support::DebugWriter& w, ConstraintSense sense);

}  // namespace bq::model
