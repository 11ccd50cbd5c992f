// An expression as an operand of an operator application.
#pragma once

#include "ast/expr.h"
#include "ast/printing/application.h"
#include "ast/printing/print_env.h"

namespace bq::ast {

// The outermost operator of an expression, for the application that prints it as an operand.
template <class P>
OperandShape expr_operand_shape(const AstExpr<P>& expr);

template <class P>
class ExprOperand final : public ApplicationOperand {
 public:
  ExprOperand(const AstExpr<P>& expr, const PrintEnv& env) : expr_(expr), env_(env) {}
  void print(std::uint64_t precedence, std::string& out) const override;
  OperandShape shape() const override { return expr_operand_shape(expr_); }

 private:
  const AstExpr<P>& expr_;
  const PrintEnv& env_;
};

}  // namespace bq::ast
