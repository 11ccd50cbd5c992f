// Operator vocabularies of the expression tree. Each enumeration's numeric code is the
// position of its variant; the typing rules dispatch on these codes.
#pragma once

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
inline constexpr int kUnaryNumericOpCount = 21;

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

// Debug names: the variant names as declared.
std::string_view unary_numeric_op_name(UnaryNumericOp op);
std::string_view binary_logical_op_name(BinaryLogicalOp op);
std::string_view binary_numeric_op_name(BinaryNumericOp op);
// The notation of a binary numeric operator: "+", "-", "*", "/", "%", "**", "min", "max".
std::string_view binary_numeric_op_notation(BinaryNumericOp op);
std::string_view comparison_op_name(ComparisonOp op);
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
