/*
 * Builds the notation of an operator: its text, its form (infix, call or method) and, for infix
 * ones, how it groups and how tightly it binds. The write functions at the end draw on the same
 * sources for the bare text, so both uses show the same spelling.
 */
#include "ast/printing/notation.h"

namespace bq::ast {
namespace {

OpNotation infix(std::string text, OpNotation::Assoc assoc, std::uint64_t prec) {
  OpNotation n;
  n.text = std::move(text);
  n.form = OpNotation::Form::Infix;
  n.assoc = assoc;
  n.precedence = prec;
  return n;
}

// Sets neither assoc nor precedence; those keep whatever OpNotation initialises them to, as in
// method below.
OpNotation call(std::string text) {
  OpNotation n;
  n.text = std::move(text);
  n.form = OpNotation::Form::Call;
  return n;
}

OpNotation method(std::string text) {
  OpNotation n;
  n.text = std::move(text);
  n.form = OpNotation::Form::Method;
  return n;
}

}  // namespace

OpNotation comparison_op_notation(ComparisonOp op) {
  return infix(std::string(comparison_op_symbol(op)), OpNotation::Assoc::Associative,
               precedence::kComparison);
}

OpNotation logical_op_notation(BinaryLogicalOp op) {
  using A = OpNotation::Assoc;
  switch (op) {
    case BinaryLogicalOp::And:
      return infix("&&", A::Associative, precedence::kAnd);
    case BinaryLogicalOp::Or:
      return infix("||", A::Associative, precedence::kOr);
    case BinaryLogicalOp::Xor:
      // Shares the level of "||", so precedence alone does not separate the two; the grouping
      // differs, Left here against Associative there.
      return infix("^", A::Left, precedence::kOr);
    case BinaryLogicalOp::Diff:
      // Leaves the switch for the call form below, so every path ends in a return.
      break;
  }
  return call("diff");
}

OpNotation arithmetic_op_notation(BinaryNumericOp op) {
  using A = OpNotation::Assoc;
  switch (op) {
    case BinaryNumericOp::Add:
      return infix("+", A::Associative, precedence::kAdditive);
    case BinaryNumericOp::Sub:
      return infix("-", A::Left, precedence::kAdditive);
    case BinaryNumericOp::Mul:
      return infix("*", A::Associative, precedence::kMultiplicative);
    case BinaryNumericOp::Div:
      return infix("/", A::Left, precedence::kMultiplicative);
    case BinaryNumericOp::Rem:
      return infix("%", A::Left, precedence::kMultiplicative);
    case BinaryNumericOp::Pow:
      // Same level as "*", "/" and "%", but the one operator in these tables that groups to the
      // right.
      return infix("**", A::Right, precedence::kMultiplicative);
    case BinaryNumericOp::Min:
      return call("min");
    case BinaryNumericOp::Max:
      break;
  }
  return call("max");
}

// The axis is read only once is_len_at() holds. Axis 1 gives the text "len_at" with "1" as its
// single extra argument; otherwise the result is a plain "shape".
OpNotation len_op_notation(const ShapeOp& op) {
  if (!op.is_len_at()) return method("shape");
  OpNotation n = method("len_at");
  n.extra_args_before.push_back(std::to_string(op.axis().inner));
  return n;
}

OpNotation dict_op_notation(DictOpKind op) {
  switch (op) {
    case DictOpKind::Keys:
      return method("keys");
    case DictOpKind::Values:
      return method("values");
    case DictOpKind::Items:
      break;
  }
  return method("items");
}

void write_comparison_op(std::string& out, ComparisonOp op) { out += comparison_op_symbol(op); }
void write_logical_op(std::string& out, BinaryLogicalOp op) { out += logical_op_notation(op).text; }
void write_arithmetic_op(std::string& out, BinaryNumericOp op) {
  out += arithmetic_op_notation(op).text;
}
void write_fold_op(std::string& out, OverloadedFoldOp op) { out += fold_op_notation(op).text; }

void write_len_op(std::string& out, const ShapeOp& op) {
  const OpNotation n = len_op_notation(op);
  out += n.text;
  if (op.is_len_at()) {
    out += '(';
    // front() is valid because len_op_notation adds exactly one argument under this same
    // condition; axis 1 writes "len_at(1)".
    out += n.extra_args_before.front();
    out += ')';
  }
}

}  // namespace bq::ast
