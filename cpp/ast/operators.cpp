/*
 * Gives operators their written forms: a bare symbol or name for some, an OpNotation with text,
 * form and sometimes a precedence for others. Named unary operators and folds take their text from
 * the debug names with the first letter lowered, so renaming one there also changes its notation.
 * A code outside an enumeration may throw or fall back to a name, depending on the function.
 */
#include "ast/operators.h"

#include <array>
#include <cctype>

#include "support/internal_error.h"

namespace bq::ast {

namespace {

// Call and method forms write the debug name with its first letter lowered.
std::string lowered_name(std::string_view name) {
  std::string text(name);
  // std::tolower is undefined for a negative char, hence the cast first. Only the first letter
  // changes: "Sum" gives "sum".
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

std::string_view binary_numeric_op_notation(BinaryNumericOp op) {
  using Op = BinaryNumericOp;
  switch (op) {
    case Op::Add:
      return "+";
    case Op::Sub:
      return "-";
    case Op::Mul:
      return "*";
    case Op::Div:
      return "/";
    case Op::Rem:
      return "%";
    case Op::Pow:
      return "**";
    case Op::Min:
      return "min";
    case Op::Max:
      return "max";
  }
  // Every case returns, so only a value without a case gets here, and it raises an error instead
  // of yielding an empty notation.
  support::throw_internal_error("a binary numeric operator without its notation");
}

std::string_view equality_op_name(EqualityOp op) { return op == EqualityOp::Eql ? "Eql" : "Neq"; }

std::string_view dict_op_kind_name(DictOpKind op) {
  // Indexed by the operator's code, so the order must follow the enumeration; `at` throws
  // std::out_of_range from code 3 on.
  static constexpr std::array<std::string_view, 3> names = {"Keys", "Values", "Items"};
  return names.at(static_cast<std::size_t>(op));
}

std::string_view comparison_op_symbol(ComparisonOp op) {
  // Also in code order: code 2 gives "<=". Reordering the enumeration alone would yield wrong
  // symbols without any error.
  static constexpr std::array<std::string_view, 6> symbols = {"==", "!=", "<=", ">=", "<", ">"};
  return symbols.at(static_cast<std::size_t>(op));
}

OpNotation unary_op_notation(UnaryNumericOp op) {
  using Op = UnaryNumericOp;
  OpNotation n;
  switch (op) {
    case Op::Neg:
      n.text = "-";
      n.form = OpNotation::Form::Prefix;
      n.precedence = 6;
      return n;
    case Op::Abs:
    case Op::Sqrt:
      n.form = OpNotation::Form::Method;
      // Method and call forms break to the shared naming below and keep the default precedence;
      // Neg has already returned, as its text is a symbol.
      break;
    case Op::Sin:
    case Op::Cos:
    case Op::Tan:
    case Op::Asin:
    case Op::Acos:
    case Op::Atan:
    case Op::Sinh:
    case Op::Cosh:
    case Op::Tanh:
    case Op::Asinh:
    case Op::Acosh:
    case Op::Atanh:
    case Op::Exp:
    case Op::Ln:
    case Op::Log10:
    case Op::Log2:
    case Op::Ceil:
    case Op::Floor:
      n.form = OpNotation::Form::Call;
      break;
  }
  n.text = lowered_name(unary_numeric_op_name(op));
  return n;
}

OpNotation not_op_notation() {
  OpNotation n;
  n.text = "!";
  n.form = OpNotation::Form::Prefix;
  // The same value as for Neg, so the two prefix operators rank alike.
  n.precedence = 6;
  return n;
}

OpNotation fold_op_notation(OverloadedFoldOp op) {
  OpNotation n;
  n.form = OpNotation::Form::Call;
  n.text = lowered_name(fold_op_name(op));
  return n;
}

void write_unary_op(std::string& out, UnaryNumericOp op) { out += unary_op_notation(op).text; }

// Repeats the text set in not_op_notation; the two must change together.
void write_not_op(std::string& out) { out += '!'; }

// The cases are bare positions, so they must stay in step with the order of the kinds they
// describe. `quoted_var` is read at position 0 only: (0, 7) gives "quoted var(7)". Several
// positions share a name, so the text does not identify the kind.
std::string operation_kind_name(std::size_t kind_position, std::uint64_t quoted_var) {
  switch (kind_position) {
    case 0:
      return "quoted var(" + std::to_string(quoted_var) + ")";
    case 1:
      return "function application";
    case 2:
      return "<neutral shape op>";
    case 3:
      return "<neutral unary numeric op>";
    case 4:
      return "logical expression";
    case 5:
      return "arithmetic function";
    case 6:
      return "logical operation";
    case 7:
      return "stream operation";
    case 8:
      return "comparison";
    case 9:
      return "numeric fold";
    case 10:
      return "tensor fold";
    case 11:
      return "map operation";
    case 12:
    case 15:
    case 18:
      return "tensor";
    case 13:
    case 14:
    case 16:
    case 17:
    case 20:
    case 21:
      return "stream";
    case 19:
      return "subscript";
    case 22:
      return "dict operation";
    default:
      return "unknown operation";
  }
}

}  // namespace bq::ast
