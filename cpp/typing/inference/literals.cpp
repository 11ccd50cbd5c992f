/*
 * Gives literal values their static types, rebuilds them in the typed phase with that type
 * attached, and reads literal expressions back as numeric constants. The shared cells are built by
 * calling the same integer rule that types a single value, and repacking records one of those
 * cells unless the caller supplies its own. The constant readers report a refusal as a returned
 * ConversionError rather than by throwing.
 */
#include "typing/inference/literals.h"

#include <cmath>
#include <limits>
#include <string>

namespace bq::typing {

Type integer_literal_type(std::int64_t value) {
  if (value < 0) return scalar(ast::Stage::Static, ast::ScalarKind::Integer);
  if (value <= 1) return static_binary();
  return static_natural();
}

Type literal_value_type(const ast::LiteralValue<ast::LatexPhase>& literal) {
  using L = ast::LiteralValue<ast::LatexPhase>;
  if (const auto* i = literal.get_if<L::Integer>()) return integer_literal_type(i->value.inner);
  if (literal.get_if<L::Float>()) return scalar(ast::Stage::Static, ast::ScalarKind::Float);
  if (literal.get_if<L::String>()) return Type::String{};
  return bool_type();
}

// One cell per type shared by every literal of it: a list of 10^6 strings written in Python
// would otherwise allocate a cell per element for the same type.
const ast::Rc<Type>& shared_literal_value_type(const ast::LiteralValue<ast::LatexPhase>& literal) {
  using L = ast::LiteralValue<ast::LatexPhase>;
  // One table, so that a literal's look-up tests one guard, not one per kind.
  struct Cells {
    ast::Rc<Type> string{Type(Type::String{})};
    ast::Rc<Type> float_{scalar(ast::Stage::Static, ast::ScalarKind::Float)};
    ast::Rc<Type> bool_{bool_type()};
    // 0, 2 and -1 each stand for one range of integer_literal_type. The look-up below repeats that
    // function's thresholds, so a change to either must be made in both.
    ast::Rc<Type> binary{integer_literal_type(0)};
    ast::Rc<Type> natural{integer_literal_type(2)};
    ast::Rc<Type> integer{integer_literal_type(-1)};
  };
  // Initialised once, on the first call, even if several threads arrive together; later calls only
  // hand out references into it.
  static const Cells cells;
  if (const auto* i = literal.get_if<L::Integer>()) {
    const std::int64_t value = i->value.inner;
    return value < 0 ? cells.integer : value <= 1 ? cells.binary : cells.natural;
  }
  if (literal.get_if<L::Float>()) return cells.float_;
  if (literal.get_if<L::String>()) return cells.string;
  return cells.bool_;
}

ast::LiteralValue<Phase> repack_literal_type(const ast::LiteralValue<ast::LatexPhase>& literal) {
  return repack_literal_type(literal, shared_literal_value_type(literal));
}

ast::LiteralValue<Phase> repack_literal_type(const ast::LiteralValue<ast::LatexPhase>& literal,
                                             ast::Rc<Type> own_type) {
  using L = ast::LiteralValue<ast::LatexPhase>;
  using T = ast::LiteralValue<Phase>;
  // Moves `own_type` out, so it may run only once per call; the visit below enters a single
  // branch, which keeps that true.
  auto ext = [&](const ast::LaTeXMetadata& inner) {
    return ast::TypedValueExt{ast::WithType{std::move(own_type), inner}};
  };
  return std::visit(
      [&](const auto& v) -> T {
        using V = std::decay_t<decltype(v)>;
        // Each typed alternative is a distinct type, so the branch is picked at compile time. The
        // last one takes whatever is not named before it: a new literal kind needs its own branch.
        if constexpr (std::is_same_v<V, L::Integer>)
          return T::Integer{v.value, ext(v.ext)};
        else if constexpr (std::is_same_v<V, L::Float>)
          return T::Float{v.value, ext(v.ext)};
        else if constexpr (std::is_same_v<V, L::String>)
          return T::String{v.value, ext(v.ext)};
        else
          return T::Bool{v.value, ext(v.ext)};
      },
      literal.node);
}

namespace {

ast::ConversionError could_not_convert(std::string from, std::string to) {
  return ast::ConversionError{
      ast::ConversionError::CouldNotConvertValue{std::move(from), std::move(to)}};
}

template <class P>
const ast::LiteralValue<P>* literal_of(const ast::Located<ast::AstExpr<P>>& expr) {
  // The pointer returned points into `expr` and is good only while that expression lives.
  const auto* lit = expr.inner.template get_if<typename ast::AstExpr<P>::Literal>();
  return lit ? &lit->literal.inner : nullptr;
}

template <class P>
std::string literal_kind_name(const ast::LiteralValue<P>& literal) {
  // Called once integers and floats have been ruled out, so what is not a string is a boolean.
  return literal.template get_if<typename ast::LiteralValue<P>::String>() ? "string" : "boolean";
}

}  // namespace

template <class P>
std::variant<std::uint64_t, ast::ConversionError> expect_literal_unsigned(
    const ast::Located<ast::AstExpr<P>>& expr) {
  using L = ast::LiteralValue<P>;
  const L* literal = literal_of(expr);
  if (literal == nullptr) return could_not_convert("a non-literal expression", "a constant number");
  if (const auto* i = literal->template get_if<typename L::Integer>()) {
    // Tested before the cast, which would turn -1 into 2^64 - 1.
    if (i->value.inner < 0) return could_not_convert("integer", "literal unsigned integer");
    return static_cast<std::uint64_t>(i->value.inner);
  }
  if (const auto* f = literal->template get_if<typename L::Float>()) {
    const double x = f->value.inner;
    constexpr double kTwo64 = 18446744073709551616.0;
    // Written as `!(x >= 0)` so that NaN is refused too, as `x < 0` would let it through. Infinity
    // passes this line, because its difference from its own truncation is NaN and that comparison
    // is false.
    if (!(x >= 0) || std::fabs(x - std::trunc(x)) >= std::numeric_limits<double>::epsilon()) {
      return could_not_convert("floating number", "literal integer");
    }
    // Saturating conversion: 2^64 itself becomes 2^64 - 1, whose float is 2^64 again.
    const std::uint64_t u =
        x >= kTwo64 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(x);
    // The round trip settles what the tolerance above let through: 1e-17 truncates to 0, which
    // differs from it, and infinity saturates to a value whose float is 2^64. Both are refused,
    // while 3.0 comes back as 3.
    if (static_cast<double>(u) != x) return could_not_convert("floating number", "literal integer");
    return u;
  }
  return could_not_convert(literal_kind_name(*literal), "a non-negative integer literal");
}

template <class P>
std::variant<double, ast::ConversionError> expect_literal_float(
    const ast::Located<ast::AstExpr<P>>& expr) {
  using L = ast::LiteralValue<P>;
  const L* literal = literal_of(expr);
  if (literal == nullptr) return could_not_convert("a non-literal expression", "a constant number");
  if (const auto* i = literal->template get_if<typename L::Integer>()) {
    // Beyond 2^53 the nearest double may be another integer: 9007199254740993 reads as
    // 9007199254740992.
    return static_cast<double>(i->value.inner);
  }
  if (const auto* f = literal->template get_if<typename L::Float>()) return f->value.inner;
  return could_not_convert(literal_kind_name(*literal), "literal floating number");
}

// The template bodies are in this source file, so other sources can link only to the phases
// instantiated here; another phase needs its own pair.
template std::variant<std::uint64_t, ast::ConversionError> expect_literal_unsigned<ast::LatexPhase>(
    const ast::Located<ast::AstExpr<ast::LatexPhase>>&);
template std::variant<std::uint64_t, ast::ConversionError> expect_literal_unsigned<Phase>(
    const ast::Located<ast::AstExpr<Phase>>&);
template std::variant<double, ast::ConversionError> expect_literal_float<ast::LatexPhase>(
    const ast::Located<ast::AstExpr<ast::LatexPhase>>&);
template std::variant<double, ast::ConversionError> expect_literal_float<Phase>(
    const ast::Located<ast::AstExpr<Phase>>&);

namespace {

ExprRef typed_int_literal(std::int64_t n, Type type) {
  using T = ast::LiteralValue<Phase>;
  // The value and the node around it record this same cell, so the type is allocated once for
  // both.
  ast::Rc<Type> shared(std::move(type));
  T value = T::Integer{ast::located(n), ast::TypedValueExt{ast::WithType{shared, {}}}};
  return ast::located_expr<Phase>(
      Expr::Literal{ast::located(std::move(value)), ast::TypedExt{ast::WithType{shared, {}}}});
}

}  // namespace

// The type does not depend on n: 1 is natural here, but binary from typed_integer_literal.
ExprRef typed_natural_literal(std::int64_t n) { return typed_int_literal(n, static_natural()); }
ExprRef typed_integer_literal(std::int64_t n) {
  return typed_int_literal(n, integer_literal_type(n));
}

}  // namespace bq::typing
