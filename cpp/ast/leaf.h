// The small value types the expression tree and the type terms are built from.
#pragma once

#include <cstdint>
#include <string_view>

namespace bq::ast {

// A bound variable, locally nameless: which enclosing binder (0 is the innermost `Lam`) and
// which position of that binder's pattern. Free variables are interned symbols instead.
struct BoundVar {
  std::uint64_t binder_index = 0;
  std::uint64_t var_offset = 0;

  friend bool operator==(const BoundVar&, const BoundVar&) = default;
  friend auto operator<=>(const BoundVar&, const BoundVar&) = default;
};

// Whether an expression may contain decision variables.
enum class Stage : std::uint8_t {
  Static = 0,   // contains no decision variable
  Dynamic = 1,  // may contain decision variable(s)
};

// The kind of a scalar; the declaration order is the order used by joins.
enum class ScalarKind : std::uint8_t {
  Binary = 0,
  Natural = 1,
  Integer = 2,
  Float = 3,
};
inline constexpr ScalarKind kDefaultScalarKind = ScalarKind::Float;

// The later of the two kinds in the order Binary < Natural < Integer < Float.
constexpr ScalarKind join_scalar_kinds(ScalarKind a, ScalarKind b) { return a < b ? b : a; }

// The operator of a fold (reduction).
enum class OverloadedFoldOp : std::uint8_t {
  Sum = 0,
  Prod = 1,
  Min = 2,
  Max = 3,
};

// The extension of the plain phase: one value, no fields.
struct NoExt {
  friend constexpr bool operator==(NoExt, NoExt) { return true; }
};

std::string_view stage_name(Stage stage);
std::string_view scalar_kind_name(ScalarKind kind);
std::string_view fold_op_name(OverloadedFoldOp op);

}  // namespace bq::ast
