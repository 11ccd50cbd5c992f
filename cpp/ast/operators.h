// Operator vocabularies of the expression tree. Each enumeration's numeric code is the
// position of its variant; the typing rules dispatch on these codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/leaf.h"
#include "ast/located.h"

namespace bq::ast {

// Operator of OverloadedShapeOp: `Shape`, or `LenAt` with a located axis.
class ShapeOp {
 public:
  enum class Kind : std::uint8_t { Shape = 0, LenAt = 1 };

  static ShapeOp shape() { return ShapeOp(Kind::Shape, {}); }
  static ShapeOp len_at(Located<std::uint64_t> axis) {
    return ShapeOp(Kind::LenAt, std::move(axis));
  }

  Kind kind() const { return kind_; }
  bool is_len_at() const { return kind_ == Kind::LenAt; }
  // The axis of LenAt; 0 without span for Shape.
  const Located<std::uint64_t>& axis() const { return axis_; }

  friend bool operator==(const ShapeOp& a, const ShapeOp& b) {
    return a.kind_ == b.kind_ && (a.kind_ == Kind::Shape || a.axis_ == b.axis_);
  }

 private:
  ShapeOp(Kind kind, Located<std::uint64_t> axis) : kind_(kind), axis_(std::move(axis)) {}
  Kind kind_;
  Located<std::uint64_t> axis_;
};

// Each operator enumeration names its variants in one switch without `default:` (a new
// variant without its name is a -Wswitch warning), and its count is the number of codes from
// 0 that have a name: the loops and tables of the other layers that run over every operator
// take a new one in by themselves, and those that pair it with something of their own fail to
// compile or fail their tests until they know it (the recipe in ast/README.md).
enum class UnaryNumericOp : std::uint8_t {
  Neg,
  Abs,
  Sqrt,
  Sin,
  Cos,
  Tan,
  Asin,
  Acos,
  Atan,
  Sinh,
  Cosh,
  Tanh,
  Asinh,
  Acosh,
  Atanh,
  Exp,
  Ln,
  Log10,
  Log2,
  Ceil,
  Floor,
};

// Logical negation: a single value.
struct UnaryLogicalOp {
  friend constexpr bool operator==(UnaryLogicalOp, UnaryLogicalOp) { return true; }
};

enum class BinaryLogicalOp : std::uint8_t { And, Or, Xor, Diff };
enum class BinaryNumericOp : std::uint8_t { Add, Sub, Mul, Div, Rem, Pow, Min, Max };
enum class ComparisonOp : std::uint8_t { Eql, Neq, Leq, Geq, Lt, Gt };
// The comparisons allowed where only equality tests make sense (category labels).
enum class EqualityOp : std::uint8_t { Eql, Neq };
enum class DictOpKind : std::uint8_t { Keys, Values, Items };

// Debug names: the variant names as declared; "" for a code that names no variant.
constexpr std::string_view unary_numeric_op_name(UnaryNumericOp op) {
  using Op = UnaryNumericOp;
  switch (op) {
    case Op::Neg:
      return "Neg";
    case Op::Abs:
      return "Abs";
    case Op::Sqrt:
      return "Sqrt";
    case Op::Sin:
      return "Sin";
    case Op::Cos:
      return "Cos";
    case Op::Tan:
      return "Tan";
    case Op::Asin:
      return "Asin";
    case Op::Acos:
      return "Acos";
    case Op::Atan:
      return "Atan";
    case Op::Sinh:
      return "Sinh";
    case Op::Cosh:
      return "Cosh";
    case Op::Tanh:
      return "Tanh";
    case Op::Asinh:
      return "Asinh";
    case Op::Acosh:
      return "Acosh";
    case Op::Atanh:
      return "Atanh";
    case Op::Exp:
      return "Exp";
    case Op::Ln:
      return "Ln";
    case Op::Log10:
      return "Log10";
    case Op::Log2:
      return "Log2";
    case Op::Ceil:
      return "Ceil";
    case Op::Floor:
      return "Floor";
  }
  return {};
}
constexpr std::string_view binary_logical_op_name(BinaryLogicalOp op) {
  using Op = BinaryLogicalOp;
  switch (op) {
    case Op::And:
      return "And";
    case Op::Or:
      return "Or";
    case Op::Xor:
      return "Xor";
    case Op::Diff:
      return "Diff";
  }
  return {};
}
constexpr std::string_view binary_numeric_op_name(BinaryNumericOp op) {
  using Op = BinaryNumericOp;
  switch (op) {
    case Op::Add:
      return "Add";
    case Op::Sub:
      return "Sub";
    case Op::Mul:
      return "Mul";
    case Op::Div:
      return "Div";
    case Op::Rem:
      return "Rem";
    case Op::Pow:
      return "Pow";
    case Op::Min:
      return "Min";
    case Op::Max:
      return "Max";
  }
  return {};
}
constexpr std::string_view comparison_op_name(ComparisonOp op) {
  using Op = ComparisonOp;
  switch (op) {
    case Op::Eql:
      return "Eql";
    case Op::Neq:
      return "Neq";
    case Op::Leq:
      return "Leq";
    case Op::Geq:
      return "Geq";
    case Op::Lt:
      return "Lt";
    case Op::Gt:
      return "Gt";
  }
  return {};
}

// The number of variants of an operator enumeration: the codes from 0 that `name` names.
template <class Op>
constexpr int named_op_count(std::string_view (*name)(Op)) {
  int count = 0;
  while (count <= 0xFF && !name(static_cast<Op>(count)).empty()) ++count;
  return count;
}
inline constexpr int kUnaryNumericOpCount = named_op_count(unary_numeric_op_name);
inline constexpr int kBinaryLogicalOpCount = named_op_count(binary_logical_op_name);
inline constexpr int kBinaryNumericOpCount = named_op_count(binary_numeric_op_name);
inline constexpr int kComparisonOpCount = named_op_count(comparison_op_name);

// Every variant of an operator enumeration, in code order.
template <class Op, int Count>
constexpr std::array<Op, Count> all_ops() {
  std::array<Op, Count> ops{};
  for (int code = 0; code < Count; ++code) ops[code] = static_cast<Op>(code);
  return ops;
}
inline constexpr auto kUnaryNumericOps = all_ops<UnaryNumericOp, kUnaryNumericOpCount>();
inline constexpr auto kBinaryLogicalOps = all_ops<BinaryLogicalOp, kBinaryLogicalOpCount>();
inline constexpr auto kBinaryNumericOps = all_ops<BinaryNumericOp, kBinaryNumericOpCount>();
inline constexpr auto kComparisonOps = all_ops<ComparisonOp, kComparisonOpCount>();

// Whether the lists together hold every one of the `Count` variants exactly once: the check of a
// table that pairs each operator with something of its own, in an order of its own.
template <int Count, class Op, std::size_t... N>
constexpr bool holds_each_op_once(const Op (&... lists)[N]) {
  std::array<int, Count> seen{};
  bool in_range = true;
  const auto count = [&](const auto& list) {
    for (Op op : list) {
      const auto code = static_cast<std::size_t>(op);
      if (code < seen.size())
        ++seen[code];
      else
        in_range = false;
    }
  };
  (count(lists), ...);
  for (int n : seen)
    if (n != 1) return false;
  return in_range;
}

// The notation of a binary numeric operator: "+", "-", "*", "/", "%", "**", "min", "max".
std::string_view binary_numeric_op_notation(BinaryNumericOp op);
std::string_view equality_op_name(EqualityOp op);
std::string_view dict_op_kind_name(DictOpKind op);

// The surface symbol of a comparison: "==", "!=", "<=", ">=", "<", ">".
std::string_view comparison_op_symbol(ComparisonOp op);

// How the printer writes an operator.
struct OpNotation {
  // MethodOnRight: a binary method call whose receiver is the right operand.
  enum class Form : std::uint8_t {
    Call = 0,
    Method = 1,
    Prefix = 2,
    Infix = 3,
    MethodOnRight = 4,
    Postfix = 5
  };
  enum class Assoc : std::uint8_t { Left = 0, Right = 1, Associative = 2 };

  std::string text;
  Form form = Form::Call;
  std::uint64_t precedence = 0;  // prefix, postfix and infix forms; larger binds tighter
  Assoc assoc = Assoc::Left;     // infix form only
  std::vector<std::string> extra_args_before;  // call and both method forms
  std::vector<std::string> extra_args_after;

  friend bool operator==(const OpNotation&, const OpNotation&) = default;
};

OpNotation unary_op_notation(UnaryNumericOp op);
OpNotation not_op_notation();
OpNotation fold_op_notation(OverloadedFoldOp op);

// The notation text alone: "-", "abs", "sin", ... and "!".
void write_unary_op(std::string& out, UnaryNumericOp op);
void write_not_op(std::string& out);

}  // namespace bq::ast

namespace bq::ast {

// The name of an operation that evaluation could not reduce further, by the position of
// its kind; `quoted_var` is the number of a quoted variable (kind 0).
std::string operation_kind_name(std::size_t kind_position, std::uint64_t quoted_var = 0);

}  // namespace bq::ast
