/*
 * Folds an integer expression to a 64-bit constant by walking its tree from the leaves up. An
 * empty optional stands for both "not constant" and "not representable", and one empty operand
 * makes the whole result empty. The public entry runs the recursive walk under the guard for deep
 * recursion, and the operator helpers check each operation before it can overflow.
 */
#include "typing/const_int.h"

#include <limits>

#include "ast/deep_recursion.h"

namespace bq::typing {
namespace {

using Int = std::int64_t;
using MaybeInt = std::optional<Int>;
constexpr Int kMin = std::numeric_limits<Int>::min();

MaybeInt unary(ast::UnaryNumericOp op, Int v) {
  switch (op) {
    case ast::UnaryNumericOp::Neg:
      // The range has no counterpart for its smallest value: negating -2^63 would give 2^63, one
      // past the maximum, which is undefined behaviour in C++.
      if (v == kMin) return std::nullopt;
      return -v;
    case ast::UnaryNumericOp::Abs:
      if (v == kMin) return std::nullopt;
      return v < 0 ? -v : v;
    case ast::UnaryNumericOp::Sqrt:
    case ast::UnaryNumericOp::Sin:
    case ast::UnaryNumericOp::Cos:
    case ast::UnaryNumericOp::Tan:
    case ast::UnaryNumericOp::Asin:
    case ast::UnaryNumericOp::Acos:
    case ast::UnaryNumericOp::Atan:
    case ast::UnaryNumericOp::Sinh:
    case ast::UnaryNumericOp::Cosh:
    case ast::UnaryNumericOp::Tanh:
    case ast::UnaryNumericOp::Asinh:
    case ast::UnaryNumericOp::Acosh:
    case ast::UnaryNumericOp::Atanh:
    case ast::UnaryNumericOp::Exp:
    case ast::UnaryNumericOp::Ln:
    case ast::UnaryNumericOp::Log10:
    case ast::UnaryNumericOp::Log2:
    case ast::UnaryNumericOp::Ceil:
    case ast::UnaryNumericOp::Floor:
      break;  // only negation and absolute value are evaluated
  }
  return std::nullopt;
}

MaybeInt binary(ast::BinaryNumericOp op, Int a, Int b) {
  Int r = 0;
  switch (op) {
    case ast::BinaryNumericOp::Add:
      if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
      return r;
    case ast::BinaryNumericOp::Sub:
      if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
      return r;
    case ast::BinaryNumericOp::Mul:
      if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
      return r;
    case ast::BinaryNumericOp::Div:
      if (b == 0 || (a == kMin && b == -1)) return std::nullopt;
      return a / b;
    case ast::BinaryNumericOp::Rem:
      // The remainder by -1 is mathematically 0, but C++ leaves it undefined when the matching
      // quotient overflows, so it is refused like the division.
      if (b == 0 || (a == kMin && b == -1)) return std::nullopt;
      return a % b;
    case ast::BinaryNumericOp::Pow:
      return checked_int_pow(a, b);
    case ast::BinaryNumericOp::Min:
      return a < b ? a : b;
    case ast::BinaryNumericOp::Max:
      return a < b ? b : a;
  }
  return std::nullopt;
}

// Calls itself once per nesting level, so it is to be entered through `run_guarded`, as
// `eval_const_int_expr` does.
MaybeInt eval(const Expr& expr) {
  ast::RecursionStep step;
  if (const auto* literal = expr.get_if<Expr::Literal>()) {
    const auto* integer = literal->literal.inner.get_if<ast::LiteralValue<Phase>::Integer>();
    if (integer == nullptr) return std::nullopt;
    return integer->value.inner;
  }
  // The annotation itself is not consulted; the body alone decides the value.
  if (const auto* sig = expr.get_if<Expr::Sig>()) return eval(sig->body->inner);
  if (const auto* un = expr.get_if<Expr::OverloadedUnaryNumeric>()) {
    const MaybeInt v = eval(un->arg->inner);
    if (!v) return std::nullopt;
    return unary(un->operator_.inner, *v);
  }
  if (const auto* bin = expr.get_if<Expr::OverloadedBinaryNumeric>()) {
    const MaybeInt a = eval(bin->lhs->inner);
    // The right operand is not visited once the left has no value.
    if (!a) return std::nullopt;
    const MaybeInt b = eval(bin->rhs->inner);
    if (!b) return std::nullopt;
    return binary(bin->operator_.inner, *a, *b);
  }
  return std::nullopt;
}

}  // namespace

// Traced for 3 ** 5: the low bit gives result 3 and base 9, the zero bit only squares the base to
// 81, and the last bit gives 243.
MaybeInt checked_int_pow(Int base, Int exponent) {
  if (exponent < 0) return std::nullopt;
  Int result = 1;
  // Once |base| >= 2 is squared past the range, every later bit overflows too, so the
  // square is only taken while bits remain.
  for (auto e = static_cast<std::uint64_t>(exponent); e != 0;) {
    if ((e & 1) != 0 && __builtin_mul_overflow(result, base, &result)) return std::nullopt;
    e >>= 1;
    // The test on `e` keeps results at the edge of the range: (-2) ** 63 ends with -2^31 * 2^32 =
    // -2^63, which fits, while one more squaring of 2^32 would overflow and lose it.
    if (e != 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
  return result;
}

MaybeInt eval_const_int_expr(const LocatedExpr& expr) {
  return ast::run_guarded([&] { return eval(expr.inner); });
}

}  // namespace bq::typing
