// The views of function kind: a function of a known domain, a lambda written in place, and a
// lambda whose body is one comparison `<=`, `>=` or `==` of float expressions with decision
// variables, which a constraint family instantiates for every element of its domain.
#pragma once

#include "typing/inference/failure.h"
#include "typing/views/typed_view.h"

namespace bq::typing {

// Its recorded type is an Arrow.
class FunctionExpression final : public TypedView<FunctionExpression> {
 public:
  static constexpr const char* kName = "FunctionExpression";
  using TypedView::TypedView;
};

// A function expression that is a Lam node.
class LambdaExpression {
 public:
  LambdaExpression(ViewKey, FunctionExpression function) : function_(std::move(function)) {}
  const FunctionExpression& function() const { return function_; }
  const ExprRef& expr() const { return function_.expr(); }
  friend bool operator==(const LambdaExpression&, const LambdaExpression&) = default;

 private:
  FunctionExpression function_;
};

// A lambda whose codomain is `Comparison[float!, float!]` or below and whose body is an
// OverloadedComparison with `==`, `<=` or `>=`.
class ComparisonFunctionExpression {
 public:
  ComparisonFunctionExpression(ViewKey, FunctionExpression function)
      : function_(std::move(function)) {}
  const FunctionExpression& function() const { return function_; }
  const ExprRef& expr() const { return function_.expr(); }
  LambdaExpression lambda() const;
  friend bool operator==(const ComparisonFunctionExpression&,
                         const ComparisonFunctionExpression&) = default;

 private:
  FunctionExpression function_;
};

// Checks the expression against `domain -> codomain`; the checker's error is returned
// unchanged.
TypingResult<FunctionExpression> function_expression_new(TypingEnv& env, const LatexExprRef& expr,
                                                         TypeRef domain, TypeRef codomain);
// A typed expression as a function: a TypeMismatch expecting "function type" (empty call
// stack) when its recorded type is not an Arrow.
TypingResult<FunctionExpression> function_expression_from_typed(ExprRef expr);
const TypeRef& function_expression_domain(const FunctionExpression& function);
const TypeRef& function_expression_codomain(const FunctionExpression& function);

// function_expression_new, then a TypeMismatch expecting "a lambda expression" for a function
// that is not written as a lambda.
TypingResult<LambdaExpression> new_lambda_expression(TypingEnv& env, const LatexExprRef& expr,
                                                     TypeRef domain, TypeRef codomain);
// References into the lambda's tree: valid while the view (or a copy of its expression) lives.
struct LambdaParts {
  const ast::PatternRef<Phase>& pattern;
  const ExprRef& body;  // closed over the lambda's binder
};
LambdaParts lambda_expression_body(const LambdaExpression& lambda);

// The checks in order (each failure on an empty call stack): the codomain is a comparison of
// floats ("comparison function"), the function is a lambda ("unary function that returns a
// comparison expression immediately"), its body is a comparison ("comparison function")
// whose operator is `==`, `<=` or `>=` (else InvalidConstraintSense).
TypingResult<ComparisonFunctionExpression> comparison_function_expression(
    FunctionExpression function);
// function_expression_new with the codomain `Comparison[float!, float!]`, then the checks above.
TypingResult<ComparisonFunctionExpression> comparison_function_expression_2(
    TypingEnv& env, const LatexExprRef& expr, TypeRef domain);

void debug_fmt(support::DebugWriter& w, const LambdaExpression& view);
void debug_fmt(support::DebugWriter& w, const ComparisonFunctionExpression& view);

}  // namespace bq::typing
