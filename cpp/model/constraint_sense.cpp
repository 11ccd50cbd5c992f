/*
 * Translates a constraint sense into its text, debug name and comparison operator, and an operator
 * back into a sense. The switches over a sense list its enumerators without a default, so a
 * compiler that warns about unhandled enumerators points at each function to extend when one is
 * added. Turning a sense into an operator and back yields the same sense.
 */
#include "model/constraint_sense.h"

#include "support/debug_writer.h"

namespace bq::model {

std::string_view constraint_sense_text(ConstraintSense sense) {
  switch (sense) {
    case ConstraintSense::EQUAL:
      return "EQUAL";
    case ConstraintSense::LESS_THAN_EQUAL:
      return "LESS_THAN_EQUAL";
    case ConstraintSense::GREATER_THAN_EQUAL:
      return "GREATER_THAN_EQUAL";
  }
  // Reached only by a value outside the three enumerators; without a return here control would run
  // off the end of a function that must return a value.
  return "GREATER_THAN_EQUAL";
}

std::expected<ConstraintSense, ast::ConversionError> constraint_sense_of(ast::ComparisonOp op) {
  switch (op) {
    case ast::ComparisonOp::Eql:
      return ConstraintSense::EQUAL;
    case ast::ComparisonOp::Leq:
      return ConstraintSense::LESS_THAN_EQUAL;
    case ast::ComparisonOp::Geq:
      return ConstraintSense::GREATER_THAN_EQUAL;
    case ast::ComparisonOp::Neq:
    case ast::ComparisonOp::Lt:
    case ast::ComparisonOp::Gt:
      break;
  }
  return std::unexpected(ast::ConversionError{ast::ConversionError::InvalidConstraintSense{op}});
}

ast::ComparisonOp comparison_operator_of(ConstraintSense sense) {
  switch (sense) {
    case ConstraintSense::EQUAL:
      return ast::ComparisonOp::Eql;
    case ConstraintSense::LESS_THAN_EQUAL:
      return ast::ComparisonOp::Leq;
    case ConstraintSense::GREATER_THAN_EQUAL:
      return ast::ComparisonOp::Geq;
  }
  return ast::ComparisonOp::Geq;
}

void debug_fmt(support::DebugWriter& w, ConstraintSense sense) {
  switch (sense) {
    case ConstraintSense::EQUAL:
      return w.unit("Equal");
    case ConstraintSense::LESS_THAN_EQUAL:
      return w.unit("LessThanEq");
    case ConstraintSense::GREATER_THAN_EQUAL:
      return w.unit("GreaterThanEq");
  }
}

}  // namespace bq::model
