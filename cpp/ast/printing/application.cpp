/*
 * Appends the text of a unary or binary operator application to `out`, with the notation's form
 * choosing the layout. Operands print themselves through ApplicationOperand and receive the
 * precedence level of their place; `context` is that level for the application itself. Parentheses
 * around prefix, postfix and infix forms follow from comparing the two, while call arguments are
 * already delimited and get the loosest level.
 */
#include "ast/printing/application.h"

#include "ast/printing/notation.h"

namespace bq::ast {
namespace {

using Assoc = OpNotation::Assoc;
using Form = OpNotation::Form;

// The separator follows each argument here and precedes it in write_args_after, so the operands
// written between them need no knowledge of either list. With "p" before and "q" after, operand x
// gives "(p, x, q)".
void write_args_before(const OpNotation& n, std::string& out) {
  for (const std::string& arg : n.extra_args_before) {
    out += arg;
    out += ", ";
  }
}
void write_args_after(const OpNotation& n, std::string& out) {
  for (const std::string& arg : n.extra_args_after) {
    out += ", ";
    out += arg;
  }
}

// "(", the notation's extra arguments before, what `write_operands` writes, those after, ")".
template <class WriteOperands>
void write_call_arguments(const OpNotation& n, std::string& out, WriteOperands write_operands) {
  out += '(';
  write_args_before(n, out);
  write_operands();
  write_args_after(n, out);
  out += ')';
}

// receiver.text(args_before..., argument, args_after...)
void print_method(const OpNotation& n, const ApplicationOperand& receiver,
                  const ApplicationOperand& argument, std::string& out) {
  receiver.print(precedence::kReceiver, out);
  out += '.';
  out += n.text;
  write_call_arguments(n, out, [&] { argument.print(precedence::kLoosest, out); });
}

}  // namespace

OperandShape OperandShape::of(const OpNotation& notation) {
  switch (notation.form) {
    case Form::Prefix:
      return {Kind::Prefix, notation.precedence, notation.assoc};
    case Form::Infix:
      return {Kind::Infix, notation.precedence, notation.assoc};
    case Form::Call:
    case Form::Method:
    case Form::MethodOnRight:
    case Form::Postfix:
      break;
  }
  // The remaining forms share the default shape, without the notation's precedence or
  // associativity.
  return {};
}

// The notation alone decides the levels: an operand encloses itself when its own precedence
// is below the level it is printed at, so equal levels read as one chain (a + b - c, - a + b).
std::uint64_t infix_left_precedence(const OpNotation& n, const OperandShape& /*operand*/) {
  // For a left-associative operator of precedence 5, the left operand prints at 5 and the right at
  // 6. A nested operator of precedence 5 is thus bare on the left but parenthesized on the right:
  // a - b - c against a - (b - c).
  return n.assoc == Assoc::Right ? n.precedence + 1 : n.precedence;
}

// An Associative operator raises neither side, so nesting it on the right adds no parentheses.
std::uint64_t infix_right_precedence(const OpNotation& n, const OperandShape& /*operand*/) {
  return n.assoc == Assoc::Left ? n.precedence + 1 : n.precedence;
}

std::uint64_t prefix_operand_precedence(const OpNotation& n, const OperandShape& /*operand*/) {
  return n.precedence;
}

void print_unary_application(const OpNotation& n, std::uint64_t context,
                             const ApplicationOperand& operand, std::string& out) {
  switch (n.form) {
    case Form::Call:
    case Form::Infix:  // a unary operator never has an infix notation; written as a call
      out += n.text;
      write_call_arguments(n, out, [&] { operand.print(precedence::kLoosest, out); });
      return;
    case Form::Method:
    case Form::MethodOnRight: {
      operand.print(precedence::kReceiver, out);
      out += '.';
      out += n.text;
      out += '(';
      // The receiver stands outside the parentheses, so no operand separates the two lists and the
      // comma must be tracked across both. With both lists empty the result is "x.text()".
      bool first = true;
      for (const auto* list : {&n.extra_args_before, &n.extra_args_after}) {
        for (const std::string& arg : *list) {
          if (!first) out += ", ";
          first = false;
          out += arg;
        }
      }
      out += ')';
      return;
    }
    case Form::Prefix: {
      Parens parens(context > n.precedence, out);
      out += n.text;
      out += ' ';
      operand.print(prefix_operand_precedence(n, operand.shape()), out);
      return;
    }
    case Form::Postfix: {
      // Strictly greater: at an equal level the application stays bare.
      Parens parens(context > n.precedence, out);
      operand.print(n.precedence, out);
      out += ' ';
      out += n.text;
      return;
    }
  }
}

void print_binary_application(const OpNotation& n, std::uint64_t context,
                              const ApplicationOperand& lhs, const ApplicationOperand& rhs,
                              std::string& out) {
  switch (n.form) {
    case Form::Call:
    case Form::Prefix:  // a binary operator never has these notations; written as a call
    case Form::Postfix:
      out += n.text;
      write_call_arguments(n, out, [&] {
        lhs.print(precedence::kLoosest, out);
        out += ", ";
        rhs.print(precedence::kLoosest, out);
      });
      return;
    case Form::Method:
      print_method(n, lhs, rhs, out);
      return;
    case Form::MethodOnRight:
      // The operands swap roles: lhs a and rhs b print as "b.text(a)".
      print_method(n, rhs, lhs, out);
      return;
    case Form::Infix: {
      Parens parens(context > n.precedence, out);
      lhs.print(infix_left_precedence(n, lhs.shape()), out);
      out += ' ';
      out += n.text;
      out += ' ';
      rhs.print(infix_right_precedence(n, rhs.shape()), out);
      return;
    }
  }
}

}  // namespace bq::ast
