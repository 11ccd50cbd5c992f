/*
 * Sorts a bound written as a number literal into finite, vacuous or invalid for its side, and
 * turns the invalid case into a model error. The literal's value is read first, classified next
 * and reported last; an expression that is no literal drops out at the first step and gives no
 * error.
 */
#include "model/literal_bound.h"

#include <cmath>

#include "diagnostics/records/model_error.h"
#include "support/float_text.h"

namespace bq::model {

std::string_view bound_side_text(BoundSide side) {
  return side == BoundSide::Lower ? "lower" : "upper";
}

std::string fmt_bound(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
  return support::plain_float_text(value);
}

std::optional<double> literal_number_value(const ast::TypedExpr& expr) {
  // Only the root node is looked at, so `1 + 2` gives nothing although its parts are literals.
  const auto* literal = expr.get_if<ast::TypedExpr::Literal>();
  if (literal == nullptr) return std::nullopt;
  using Value = ast::LiteralValue<ast::TypedPhase>;
  if (const auto* i = literal->literal.inner.get_if<Value::Integer>()) {
    return static_cast<double>(i->value.inner);
  }
  if (const auto* f = literal->literal.inner.get_if<Value::Float>()) return f->value.inner;
  return std::nullopt;
}

LiteralBound classify_literal_bound(BoundSide side, const ast::TypedExpr& expr) {
  std::optional<double> value = literal_number_value(expr);
  if (!value) return {};
  const double v = *value;
  if (std::isnan(v)) return {LiteralBoundKind::Invalid, v};
  if (std::isinf(v)) {
    // For a lower bound, -inf compares true with true and is vacuous, while +inf compares true
    // with false and is invalid; for an upper bound the two swap.
    const bool vacuous = (side == BoundSide::Lower) == (v < 0);
    return {vacuous ? LiteralBoundKind::Vacuous : LiteralBoundKind::Invalid, v};
  }
  return {LiteralBoundKind::Finite, v};
}

std::optional<diagnostics::ModelError> check_literal_bound(support::Symbol name, BoundSide side,
                                                           const ast::TypedExpr& expr) {
  LiteralBound bound = classify_literal_bound(side, expr);
  if (bound.kind != LiteralBoundKind::Invalid) return std::nullopt;
  using ME = diagnostics::ModelErrorMessage;
  return diagnostics::ModelError::wrap(ME{
      ME::InvalidNonFiniteBound{name, std::string(bound_side_text(side)), fmt_bound(bound.value)}});
}

}  // namespace bq::model
