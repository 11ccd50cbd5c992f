// The value of a subscript that is an integer literal, as written rows carry their positions.
#pragma once

#include <cstdint>

#include "typing/type_terms.h"

namespace bq::constraint_detection {

// The integer of literal `e`, or nullptr when `e` is not an integer literal.
inline const std::int64_t* integer_subscript(const typing::ExprRef& e) {
  const auto* literal = e->inner.get_if<typing::Expr::Literal>();
  if (literal == nullptr) return nullptr;
  const auto* integer =
      literal->literal.inner.get_if<ast::LiteralValue<ast::TypedPhase>::Integer>();
  return integer == nullptr ? nullptr : &integer->value.inner;
}

}  // namespace bq::constraint_detection
