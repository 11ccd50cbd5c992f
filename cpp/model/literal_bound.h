// Literal decision-variable bounds: the text of a bound value in messages and the one rule
// for bounds written as number literals (NaN is never a bound, +inf only an upper one, -inf
// only a lower one). Declaration, the protobuf decoder and model analysis all apply it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ast/expr.h"
#include "diagnostics/records/declarations.h"
#include "support/interner.h"

namespace bq::model {

enum class BoundSide : std::uint8_t { Lower, Upper };

std::string_view bound_side_text(BoundSide side);  // "lower", "upper"

// "NaN", "+inf", "-inf", otherwise the shortest round-trip digits without exponent and with
// no fractional part for integral values (3, 0.25, -0).
std::string fmt_bound(double value);

// The value of an integer or float literal at the root of `expr`, read as a float.
std::optional<double> literal_number_value(const ast::TypedExpr& expr);

enum class LiteralBoundKind : std::uint8_t {
  NotALiteral,  // not checked here: an expression that only evaluates to a number
  Finite,
  Vacuous,  // -inf as a lower bound, +inf as an upper bound: no restriction
  Invalid,  // NaN, +inf as a lower bound, -inf as an upper bound
};
struct LiteralBound {
  LiteralBoundKind kind = LiteralBoundKind::NotALiteral;
  double value = 0;
};
LiteralBound classify_literal_bound(BoundSide side, const ast::TypedExpr& expr);

// MD 9 InvalidNonFiniteBound (empty call stack) for an invalid literal bound, else nothing.
std::optional<diagnostics::ModelError> check_literal_bound(support::Symbol name, BoundSide side,
                                                           const ast::TypedExpr& expr);

}  // namespace bq::model
