// Writing an operator together with its operands, by the operator's notation: the
// application alone decides the parentheses around itself and the precedence at which each
// operand is printed. Every kind of operand (expressions of any phase, and the operands of
// other printers) is reached through ApplicationOperand.
#pragma once

#include <cstdint>
#include <string>

#include "ast/operators.h"

namespace bq::ast {

// The outermost operator of an operand, as far as an application needs it to keep the
// printed text unambiguous.
struct OperandShape {
  enum class Kind : std::uint8_t { Other, Prefix, Infix };
  Kind kind = Kind::Other;
  std::uint64_t precedence = 0;
  OpNotation::Assoc assoc = OpNotation::Assoc::Left;

  static OperandShape of(const OpNotation& notation);
};

class ApplicationOperand {
 public:
  // Prints the operand in a context of the given precedence.
  virtual void print(std::uint64_t precedence, std::string& out) const = 0;
  virtual OperandShape shape() const { return {}; }

 protected:
  ~ApplicationOperand() = default;
};

// Function: text(args_before..., operand, args_after...); Method: operand.text(args...);
// Prefix: "text operand"; Postfix: "operand text".
void print_unary_application(const OpNotation& notation, std::uint64_t context,
                             const ApplicationOperand& operand, std::string& out);
// Function: text(lhs, rhs); Method: lhs.text(rhs); MethodOnRight: rhs.text(lhs);
// Infix: "lhs text rhs".
void print_binary_application(const OpNotation& notation, std::uint64_t context,
                              const ApplicationOperand& lhs, const ApplicationOperand& rhs,
                              std::string& out);

// The precedences at which the operands of an infix or prefix notation are printed, by the
// notation alone: the left operand of a right-associative operator and the right operand of a
// left-associative one one level above the notation (a - (b - c), (a ** b) ** c), every other
// operand, and the operand of a prefix operator, at the notation's own level (a + b - c,
// a * b % c, - a + b). The operand's shape is not read; the callers that walk a spine of
// operators pass it along.
std::uint64_t infix_left_precedence(const OpNotation& notation, const OperandShape& operand);
std::uint64_t infix_right_precedence(const OpNotation& notation, const OperandShape& operand);
std::uint64_t prefix_operand_precedence(const OpNotation& notation, const OperandShape& operand);

}  // namespace bq::ast
