/*
 * Turns expressions into views of functions, lambdas and comparison lambdas, each stricter than
 * the one before. Untyped input is first checked against an arrow type built from the wanted
 * domain and codomain, then the typed tree is tested for its written shape. A checker error is
 * passed on as it is, and a shape failure becomes a mismatch error. Reading a view later relies on
 * these tests, so a view of the wrong shape raises an internal error.
 */
#include "typing/views/function_views.h"

#include <string>
#include <vector>

#include "ast/binders.h"
#include "ast/build.h"
#include "ast/conversion_error.h"
#include "ast/deep_recursion.h"
#include "ast/pattern_ops.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "support/internal_error.h"
#include "typing/inference/typing.h"
#include "typing/inference/typing_env.h"
#include "typing/subtyping.h"
#include "typing/views/fixed_kind_checks.h"
#include "typing/views/view_key.h"
#include "typing/views/view_mismatch.h"

namespace bq::typing {

namespace {

using TypedPattern = ast::Pattern<Phase>;

const Type::Arrow& recorded_arrow(const FunctionExpression& function) {
  const auto* arrow = function.type().get_if<Type::Arrow>();
  if (arrow == nullptr) {
    support::throw_internal_error(
        "internal error: entered unreachable code: FunctionExpression must have type Arrow");
  }
  return *arrow;
}

// Both sides allow decision variables. The type serves as the expected codomain when checking and
// as the upper bound when testing a function already typed.
Type float_comparison() {
  return make_comparison_type(dynamic_float_reference(), dynamic_float_reference());
}

bool is_constraint_sense(ast::ComparisonOp op) {
  return op == ast::ComparisonOp::Eql || op == ast::ComparisonOp::Leq ||
         op == ast::ComparisonOp::Geq;
}

// The lambda's parameters as the free variables a message shows in place of its bound
// variables: fresh names from the name hints (or x and the position), the typed pattern's types.
std::vector<ExprRef> parameters_for_display(const TypedPattern& pattern) {
  TypingEnv env;
  std::vector<TypingEnv::OpenVar> vars;
  const std::uint64_t count = ast::pattern_var_count(pattern);
  // Every slot starts with a placeholder type and the name x0, x1 and so on, so that the walk
  // below can fill slots in any order.
  for (std::uint64_t i = 0; i < count; ++i)
    vars.push_back(TypingEnv::OpenVar{
        SharedType(bool_type()), std::string("x").append(std::to_string(i)), {}});
  // The stack visits the last part of a tuple first. That does no harm, because each variable is
  // stored by its `var_offset` and not by visiting order.
  std::vector<const TypedPattern*> pending{&pattern};
  while (!pending.empty()) {
    const TypedPattern* node = pending.back();
    pending.pop_back();
    if (const auto* b = node->get_if<TypedPattern::BVar>()) {
      TypingEnv::OpenVar& var = vars[b->var_offset];
      var.type = SharedType(ast::typed_ext_type(b->ext));
      // Without a hint the placeholder name stays, so the variable at offset 1 is shown from the
      // base x1.
      if (b->name_hint) var.base = std::string(b->name_hint->inner.name.text());
    } else if (const auto* t = node->get_if<TypedPattern::Tuple>()) {
      for (const auto& part : t->patterns) pending.push_back(&part->inner);
    }
  }
  std::vector<ExprRef> parameters;
  parameters.reserve(vars.size());
  // Names are formed against the new, empty environment above, not the one the lambda was checked
  // in. The result keeps offset order, which the substitution relies on.
  for (const TypingEnv::OpenVar& var : vars)
    parameters.push_back(ast::build::located_free_variable(var.name(env), *var.type, {}));
  return parameters;
}

// The body with the lambda's parameters in place of its bound variables, at the body's span.
ExprRef opened_body(const LambdaParts& parts) {
  const std::vector<ExprRef> parameters = parameters_for_display(parts.pattern->inner);
  // Position in `parameters` selects the bound variable to replace, starting at depth 0 because
  // the body stands directly under the lambda's binder.
  return ast::run_guarded(
      [&] { return ast::instantiate_bound_vars<Phase>(*parts.body, 0, parameters); });
}

}  // namespace

LambdaExpression ComparisonFunctionExpression::lambda() const {
  return LambdaExpression(make_view_key(), function_);
}

TypingResult<FunctionExpression> function_expression_new(TypingEnv& env, const LatexExprRef& expr,
                                                         TypeRef domain, TypeRef codomain) {
  const TypeRef expected = unlocated(make_arrow_type(std::move(domain), std::move(codomain)));
  TypingResult<ExprRef> checked = check_type(env, expr, expected);
  if (auto* error = std::get_if<TypingError>(&checked)) return std::move(*error);
  return FunctionExpression(make_view_key(), std::move(std::get<ExprRef>(checked)));
}

TypingResult<FunctionExpression> function_expression_from_typed(ExprRef expr) {
  const Type& type = recorded_type(*expr);
  if (type.is<Type::Arrow>()) return FunctionExpression(make_view_key(), std::move(expr));
  return view_mismatch("function type", type, expr);
}

// The reference points into the type recorded in the function's tree, so it must not outlive that
// tree.
const TypeRef& function_expression_domain(const FunctionExpression& function) {
  return recorded_arrow(function).domain;
}
const TypeRef& function_expression_codomain(const FunctionExpression& function) {
  return recorded_arrow(function).codomain;
}

TypingResult<LambdaExpression> new_lambda_expression(TypingEnv& env, const LatexExprRef& expr,
                                                     TypeRef domain, TypeRef codomain) {
  TypingResult<FunctionExpression> function =
      function_expression_new(env, expr, std::move(domain), std::move(codomain));
  if (auto* error = std::get_if<TypingError>(&function)) return std::move(*error);
  FunctionExpression& typed = std::get<FunctionExpression>(function);
  // An expression can have the right arrow type without being written as a lambda, such as a plain
  // variable naming a function; only the node kind tells them apart.
  if (typed.expr()->inner.is<Expr::Lam>()) return LambdaExpression(make_view_key(), typed);
  return view_mismatch("a lambda expression", typed.type(), typed.expr());
}

LambdaParts lambda_expression_body(const LambdaExpression& lambda) {
  const auto* lam = lambda.expr()->inner.get_if<Expr::Lam>();
  if (lam == nullptr) {
    support::throw_internal_error(
        "internal error: entered unreachable code: LambdaExpression must have a lambda "
        "abstraction expression");
  }
  return LambdaParts{lam->pattern, lam->body};
}

TypingResult<ComparisonFunctionExpression> comparison_function_expression(
    FunctionExpression function) {
  // `codomain` refers into the tree held by `function`, so `function` must not be moved from while
  // it is in use.
  const TypeRef& codomain = function_expression_codomain(function);
  if (!is_subtype(codomain->inner, float_comparison()))
    return view_mismatch("comparison function", codomain->inner, function.expr());
  // This test must come before lambda_expression_body, which throws an internal error on anything
  // but a lambda.
  if (!function.expr()->inner.is<Expr::Lam>()) {
    return view_mismatch("unary function that returns a comparison expression immediately",
                         function.type(), function.expr());
  }
  // The temporary view ends with this statement, but `parts` stays valid because `function` still
  // holds the same tree.
  const LambdaParts parts = lambda_expression_body(LambdaExpression(make_view_key(), function));
  if (const auto* c = parts.body->inner.get_if<Expr::OverloadedComparison>()) {
    const ast::ComparisonOp op = c->comparison.operator_.inner;
    // The operator is tested apart from the type, since a comparison with another operator can
    // also pass the codomain test.
    if (is_constraint_sense(op)) return ComparisonFunctionExpression(make_view_key(), function);
    return wrap_type_error_with_call_stack({diagnostics::TypeErrorMessage::ConversionError{
        ast::ConversionError{ast::ConversionError::InvalidConstraintSense{op}}}});
  }
  // The body has a comparison type but is not written as a comparison. Its bound variables are
  // replaced by named ones so that the message can show it outside its lambda.
  return view_mismatch("comparison function", recorded_type(*parts.body), opened_body(parts));
}

TypingResult<ComparisonFunctionExpression> comparison_function_expression_2(
    TypingEnv& env, const LatexExprRef& expr, TypeRef domain) {
  // Giving the checker the codomain up front reports a wrong result type as its own error, before
  // the shape is looked at.
  TypingResult<FunctionExpression> function =
      function_expression_new(env, expr, std::move(domain), unlocated(float_comparison()));
  if (auto* error = std::get_if<TypingError>(&function)) return std::move(*error);
  return comparison_function_expression(std::move(std::get<FunctionExpression>(function)));
}

}  // namespace bq::typing
