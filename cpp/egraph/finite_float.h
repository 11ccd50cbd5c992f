// F64WithFinF64Ops: a 64-bit float that is never NaN (infinities and both zeros are values),
// the payload of numeric literals of the engine-side expression language, and its engine
// base sort "F64WithFinF64Ops", whose primitives compute only with finite inputs and results.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>

#include "egraph/conversion.h"
#include "eqsat/program.h"

namespace bq::support {
class DebugWriter;
}
namespace bq::ast {
enum class UnaryNumericOp : std::uint8_t;
}

namespace bq::egraph {

class F64WithFinF64Ops {
 public:
  // Precondition: not NaN (assert_rule_float_not_nan checks it).
  constexpr explicit F64WithFinF64Ops(double value) : value_(value) {}
  constexpr double value() const { return value_; }

  // Numeric: minus zero equals plus zero.
  friend constexpr bool operator==(F64WithFinF64Ops a, F64WithFinF64Ops b) {
    return a.value_ == b.value_;
  }
  friend constexpr std::weak_ordering operator<=>(F64WithFinF64Ops a, F64WithFinF64Ops b) {
    return a.value_ < b.value_   ? std::weak_ordering::less
           : b.value_ < a.value_ ? std::weak_ordering::greater
                                 : std::weak_ordering::equivalent;
  }

 private:
  double value_;
};

// The hash of the bit pattern of value + 0.0, so both zeros hash alike.
std::size_t hash_value(F64WithFinF64Ops value);
// F64WithFinF64Ops(1.0), F64WithFinF64Ops(1e-5), F64WithFinF64Ops(inf).
void debug_fmt(support::DebugWriter& w, F64WithFinF64Ops value);

inline constexpr const char* kFiniteFloatSortName = "F64WithFinF64Ops";
inline constexpr const char* kFiniteFloatHead = "f64_with_fin_f64_ops";

// The value holding `value`; NaN is a broken invariant of the calling rule builder.
F64WithFinF64Ops assert_rule_float_not_nan(
    double value, std::source_location where = std::source_location::current());

// The engine form of a value: (f64_with_fin_f64_ops <float literal>).
eqsat::Expr f64_with_fin_ops_value_expr(F64WithFinF64Ops value);
eqsat::Expr f64_with_fin_ops_float_expr(double value);
eqsat::Expr f64_with_fin_ops_call_expr(eqsat::Expr argument);

// Reads a bare float literal or the engine form.
Converted<F64WithFinF64Ops> decode_f64_with_fin_ops_term(const eqsat::TermDag& dag,
                                                         eqsat::TermId id);

// Adds the sort with its 42 primitives unless the instance has a sort of that name.
Declared register_f64_with_fin_ops_sort(eqsat::EGraph& egraph);
// The engine half: the sort and its primitives, or the engine's error.
std::expected<void, eqsat::Error> declare_f64_with_fin_ops_sort(eqsat::EGraph& egraph);
// The primitive that computes a unary numeric operator of the tree: its variant name in lower
// case ("neg", "sqrt", "log10", ...).
std::string unary_primitive_name(ast::UnaryNumericOp op);

// Registers the primitives in the sort's registration order; fails naming the value type
// when a sort of the signatures is missing or not unique.
std::expected<void, eqsat::Error> register_f64_with_fin_ops_primitives(eqsat::EGraph& egraph);

}  // namespace bq::egraph
