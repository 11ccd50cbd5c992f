/*
 * Answers for both kinds of constraint body what the sense, the two sides and the defining
 * expression are. A single comparison stores its sense and sides, so these are handed out as they
 * are and just the whole comparison is built anew. A family stores a function, so its sense and
 * sides are read by taking the lambda apart in constraint_function_body, and each side is wrapped
 * in a lambda of its own. A body whose shape or types do not fit ends in an internal error, not in
 * a result the caller could test.
 */
#include "model/constraint_access.h"

#include "ast/build.h"
#include "ast/dictionary.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "support/internal_error.h"
#include "typing/inference/comparison.h"

namespace bq::model {
namespace {

using typing::Type;

// Words the failure as an ordinary type mismatch and throws it as an internal error. It does not
// return, so callers use the pointer they have just tested without a further check.
[[noreturn]] void mismatch_abort(const std::string& expected, const Type& actual,
                                 const ast::SrcSpan& span) {
  diagnostics::TypeErrorMessage error{diagnostics::TypeErrorMessage::TypeMismatch{
      expected, diagnostics::type_text(actual), std::nullopt, span}};
  support::throw_internal_error("internal error: entered unreachable code: " +
                                diagnostics::type_error_message(error));
}

// The function from the family's parameters to one side of its comparison.
typing::ExprRef family_side(const ComparisonFamily& family, bool left) {
  const typing::ExprRef& function = family.body.expr();
  const auto* arrow = typing::recorded_type(*function).get_if<Type::Arrow>();
  if (arrow == nullptr) {
    support::throw_internal_error(
        "internal error: entered unreachable code: FunctionExpression must have type Arrow");
  }
  const auto* comparison_type = arrow->codomain->inner.get_if<Type::Comparison>();
  if (comparison_type == nullptr) {
    mismatch_abort("comparison function", arrow->codomain->inner, function->src_span);
  }
  FamilyFunctionParts parts = constraint_function_body(family.body);
  const auto* lambda_arrow = parts.lambda_type.get_if<Type::Arrow>();
  if (lambda_arrow == nullptr) mismatch_abort("arrow type", parts.lambda_type, function->src_span);
  // For a family of type D -> Comparison(L, R) the left side gets D -> L and the right side D ->
  // R.
  Type side_type = typing::make_arrow_type(lambda_arrow->domain,
                                           left ? comparison_type->lhs : comparison_type->rhs);
  // The old dictionary and inner are kept and the type alone is replaced, since the new lambda's
  // body yields one side and no longer a comparison.
  const auto& ext = std::get<ast::WithTypeAndDictionary>(parts.lambda_ext);
  return ast::located_expr<ast::TypedPhase>(
      ast::build::lam(parts.pattern, parts.type_hint,
                      left ? parts.comparison.lhs : parts.comparison.rhs,
                      ast::WithTypeAndDictionary{ast::Rc<Type>(std::move(side_type)),
                                                 ext.dictionary, ext.inner}),
      function->src_span);
}

}  // namespace

FamilyFunctionParts constraint_function_body(const typing::ComparisonFunctionExpression& function) {
  const typing::ExprRef& expr = function.expr();
  const auto* lambda = expr->inner.get_if<typing::Expr::Lam>();
  if (lambda == nullptr) {
    mismatch_abort("unary function that returns a comparison expression immediately",
                   typing::recorded_type(*expr), expr->src_span);
  }
  const auto* comparison = lambda->body->inner.get_if<typing::Expr::OverloadedComparison>();
  if (comparison == nullptr) {
    mismatch_abort("comparison expression", typing::recorded_type(*lambda->body),
                   lambda->body->src_span);
  }
  // These are references into the function's tree, so the function has to outlive the result.
  return FamilyFunctionParts{lambda->pattern, comparison->comparison, typing::recorded_type(*expr),
                             lambda->ext, lambda->type_hint};
}

ast::Located<ConstraintSense> constraint_sense_of(
    const typing::ComparisonFunctionExpression& function) {
  const auto& op = constraint_function_body(function).comparison.operator_;
  // This is the overload for a bare operator, not a call of this function itself; an empty result
  // means the operator has no constraint sense.
  auto sense = constraint_sense_of(op.inner);
  if (!sense) support::throw_internal_error("called `Result::unwrap()` on an `Err` value");
  return ast::located(*sense, op.src_span);
}

ast::Located<ConstraintSense> constraint_sense(const Constraint& constraint) {
  if (const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node))
    return simple->sense;
  return constraint_sense_of(std::get<ComparisonFamily>(constraint.body.node).body);
}

typing::ExprRef constraint_left(const Constraint& constraint) {
  if (const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node))
    return simple->left();
  return family_side(std::get<ComparisonFamily>(constraint.body.node), true);
}

typing::ExprRef constraint_right(const Constraint& constraint) {
  if (const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node))
    return simple->right();
  return family_side(std::get<ComparisonFamily>(constraint.body.node), false);
}

typing::ExprRef constraint_expression(const Constraint& constraint) {
  const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node);
  // A family's function is its defining expression already, so no new node is made.
  if (simple == nullptr) return std::get<ComparisonFamily>(constraint.body.node).body.expr();
  const Type& left = typing::recorded_type(*simple->left());
  const Type& right = typing::recorded_type(*simple->right());
  const ast::ComparisonOp op = comparison_operator_of(simple->sense.inner);
  // The overload is resolved again from the recorded types of the sides because the dictionary
  // below needs its evidence. A failure here becomes an internal error that names no place in the
  // source, so a default span is enough.
  auto typed = typing::typed_comparison_overload(left, right, op, ast::SrcSpan{});
  if (std::holds_alternative<typing::TypingError>(typed)) {
    support::throw_internal_error("called `Result::unwrap()` on an `Err` value");
  }
  Type type = typing::make_comparison_type(typing::unlocated(left), typing::unlocated(right));
  return ast::located_expr<ast::TypedPhase>(
      typing::Expr::OverloadedComparison{ast::Comparison<ast::TypedPhase>{
          ast::located(op, simple->sense.src_span), simple->left(), simple->right(),
          ast::WithTypeAndDictionary{
              ast::Rc<Type>(std::move(type)),
              ast::make_dictionary(std::move(std::get<typing::ComparisonTyping>(typed).evidence)),
              {}}}});
}

}  // namespace bq::model
