// The notation tables of the operators and the precedence scale every printer shares
// (larger binds tighter; a prefix, postfix or infix application is enclosed in parentheses
// exactly when its context demands more than its own precedence).
#pragma once

#include <cstdint>
#include <string>

#include "ast/leaf.h"
#include "ast/operators.h"

namespace bq::ast {

namespace precedence {
inline constexpr std::uint64_t kLoosest = 0;         // top level, brackets, call arguments
inline constexpr std::uint64_t kAnnotation = 1;      // both sides of " as ", an arrow's domain
inline constexpr std::uint64_t kOr = 2;              // "||" and "^"; also slice bounds
inline constexpr std::uint64_t kAnd = 3;             // "&&"
inline constexpr std::uint64_t kComparison = 4;      // "==", "<", ...
inline constexpr std::uint64_t kAdditive = 6;        // "+", "-", prefix "-" and "!"
inline constexpr std::uint64_t kMultiplicative = 7;  // "*", "/", "%", "**"
inline constexpr std::uint64_t kFunction = 10;       // the function of an application
inline constexpr std::uint64_t kReceiver = 11;       // method and subscript receivers
}  // namespace precedence

// Encloses what is written during its lifetime in parentheses when `on`.
class Parens {
 public:
  Parens(bool on, std::string& out) : on_(on), out_(out) {
    if (on_) out_ += '(';
  }
  ~Parens() {
    if (on_) out_ += ')';
  }
  Parens(const Parens&) = delete;
  Parens& operator=(const Parens&) = delete;

 private:
  bool on_;
  std::string& out_;
};

OpNotation comparison_op_notation(ComparisonOp op);
OpNotation logical_op_notation(BinaryLogicalOp op);
OpNotation arithmetic_op_notation(BinaryNumericOp op);
OpNotation len_op_notation(const ShapeOp& op);
OpNotation dict_op_notation(DictOpKind op);

// The notation's text alone: "==", "&&", "diff", "%", "min", "sum".
void write_comparison_op(std::string& out, ComparisonOp op);
void write_logical_op(std::string& out, BinaryLogicalOp op);
void write_arithmetic_op(std::string& out, BinaryNumericOp op);
void write_fold_op(std::string& out, OverloadedFoldOp op);
// "shape", or "len_at(" axis ")".
void write_len_op(std::string& out, const ShapeOp& op);

}  // namespace bq::ast
