/*
 * Decides by a recursive walk over a value's kind whether it holds no closure, giving up with
 * false once the nesting exceeds a fixed budget, so false can also mean "too deep to tell".
 */
#include "evaluation/shared_values.h"

#include <optional>

namespace bq::evaluation {
namespace {

// Deeper nests are not looked into: they are not kept, which only costs their evaluation.
constexpr int kDepthLooked = 8;

bool closure_free_within(const values::Value& value, int depth) {
  using K = values::Value::Kind;
  switch (value.kind()) {
    case K::Constant:
    case K::Bool:
    case K::String:
    case K::Function:
    case K::Error:
      return true;
    case K::Tuple:
      // Eight tuples nested around a number pass, the innermost at depth 1; a ninth arrives at
      // depth 0 and is refused, even if empty.
      if (depth == 0) return false;
      for (const values::Value& item : value.as<values::Tuple>().items) {
        if (!closure_free_within(item, depth - 1)) return false;
      }
      return true;
    case K::Comparison: {
      const auto& comparison = value.as<values::Comparison>();
      return depth > 0 && closure_free_within(*comparison.lhs, depth - 1) &&
             closure_free_within(*comparison.rhs, depth - 1);
    }
    case K::Option: {
      const std::optional<values::Value>& inner = *value.as<values::Option>().value;
      // An empty option passes even at depth 0, as there is nothing to descend into.
      return !inner || (depth > 0 && closure_free_within(*inner, depth - 1));
    }
    // Kinds not listed above count as holding a closure, so a newly added kind is refused until it
    // gets a case here.
    default:
      return false;
  }
}

}  // namespace

bool holds_no_closure(const values::Value& value) {
  return closure_free_within(value, kDepthLooked);
}

}  // namespace bq::evaluation
