/*
 * Builds constraints from comparison expressions and writes them out as text. A lone comparison is
 * checked, typed and stored as a simple body. A family takes two steps, which
 * new_stream_expression joins: the domain is typed into a stream, then the function is typed over
 * the elements of that stream, so the domain has to come first. The same typing environment is
 * passed through the steps, and a failure in one returns before a Constraint is made. The display
 * and debug functions read a finished constraint and branch on its simple or family body.
 */
#include "model/constraint.h"

#include "ast/debug/debug_forms.h"
#include "ast/printing/display.h"
#include "diagnostics/records/type_error.h"
#include "model/subscript_element.h"
#include "support/debug_writer.h"

namespace bq::model {

std::expected<Constraint, diagnostics::ModelError> new_single_constraint(
    typing::TypingEnv& env, std::string name, std::optional<std::string> description,
    const typing::LatexExprRef& comparison) {
  // A value here means refusal, the reverse of the expected below. The check runs before typing,
  // so an expression that is no comparison gets this error and not one from typing it.
  if (auto refused = check_constraint_is_comparison(comparison)) {
    return std::unexpected(std::move(*refused));
  }
  auto simple = typed_single_comparison(env, comparison);
  if (!simple) return std::unexpected(std::move(simple.error()));
  return Constraint{ConstraintName(name), ConstraintBody{std::move(*simple)},
                    std::move(description)};
}

typing::TypingResult<typing::StreamExpression> constraint_family_domain(
    typing::TypingEnv& env, const typing::LatexExprRef& domain) {
  auto stream = typing::box_located_expr_with_name(env, domain);
  if (auto* error = std::get_if<typing::TypingError>(&stream)) return std::move(*error);
  typing::StreamExpression elements = std::move(std::get<typing::StreamExpression>(stream));
  const typing::Type& element = elements.element_type()->inner;
  // Tested before any function is typed, so an element type that cannot serve as a subscript is
  // reported at the domain's own span.
  if (!is_subscript_element_type(element)) {
    return typing::wrap_type_error_with_call_stack(
        diagnostics::TypeErrorMessage{diagnostics::TypeErrorMessage::InstanceNotFound{
            "Constraint subscript", typing::type_ref(element), elements.span()}});
  }
  return elements;
}

// Takes a domain that is already typed and does not repeat the subscript test of
// constraint_family_domain; a caller that brings its own stream has to see to that first.
typing::TypingResult<Constraint> new_constraint_family(typing::TypingEnv& env,
                                                       typing::StreamExpression domain,
                                                       const typing::LatexExprRef& function,
                                                       std::string name,
                                                       std::optional<std::string> description) {
  // The function's parameter is typed as an element of this very domain expression, not merely by
  // the stream's element type. The expression is read here, before the domain is moved into the
  // family below, and that order must stay.
  auto body = typing::comparison_function_expression_2(
      env, function, typing::unlocated(typing::Type::ElementOf{domain.expr()}));
  if (auto* error = std::get_if<typing::TypingError>(&body)) return std::move(*error);
  return Constraint{
      ConstraintName(name),
      ConstraintBody{ComparisonFamily{
          std::move(domain), std::move(std::get<typing::ComparisonFunctionExpression>(body))}},
      std::move(description)};
}

typing::TypingResult<Constraint> new_stream_expression(typing::TypingEnv& env,
                                                       const typing::LatexExprRef& domain,
                                                       const typing::LatexExprRef& function,
                                                       std::string name,
                                                       std::optional<std::string> description) {
  // A bad domain is reported first; the function is not typed at all in that case.
  auto elements = constraint_family_domain(env, domain);
  if (auto* error = std::get_if<typing::TypingError>(&elements)) return std::move(*error);
  return new_constraint_family(env, std::move(std::get<typing::StreamExpression>(elements)),
                               function, std::move(name), std::move(description));
}

// Counts only the outermost pattern of the lambda: i gives 1, (i, j) gives 2, and ((i, j), k) also
// gives 2. A body that is not a lambda counts as 1.
std::size_t family_subscript_count(const ComparisonFamily& family) {
  const auto* lambda = family.body.expr()->inner.get_if<typing::Expr::Lam>();
  if (lambda == nullptr) return 1;
  const auto* tuple = lambda->pattern->inner.get_if<ast::Pattern<ast::TypedPhase>::Tuple>();
  return tuple ? tuple->patterns.size() : 1;
}

namespace {

// Shared by both overloads of fmt_constraint_to; head is null when the caller has none, and is
// passed on as it is to each display call.
void fmt_constraint_into(const Constraint& constraint, support::ChunkedText* head,
                         std::string& out) {
  // Each side is written where it goes: a side of 10^5 terms copied in would be held twice.
  out += "Constraint(name=";
  out += support::debug_string(constraint.name);
  out += ", ";
  if (const auto* simple = std::get_if<SimpleComparison>(&constraint.body.node)) {
    out += "sense=";
    out += constraint_sense_text(simple->sense.inner);
    out += ", left=";
    // The first argument is the side being written and the second the one it stands beside, so the
    // two calls swap them.
    ast::display_expr_beside_to(simple->left()->inner, simple->right()->inner, head, out);
    out += ", right=";
    ast::display_expr_beside_to(simple->right()->inner, simple->left()->inner, head, out);
  } else {
    const auto& family = std::get<ComparisonFamily>(constraint.body.node);
    const typing::Expr& domain = family.domain.expr()->inner;
    // The body comes first and carries no label, unlike the domain after it.
    ast::display_expr_beside_to(family.body.expr()->inner, domain, head, out);
    out += ", domain=";
    ast::display_expr_beside_to(domain, family.body.expr()->inner, head, out);
  }
  // A missing description leaves no trace in the text, while an empty one is still written, since
  // the test is for presence.
  if (constraint.description)
    out += ", description=" + support::debug_string(*constraint.description);
  out += ')';
}

}  // namespace

void fmt_constraint_to(const Constraint& constraint, std::string& out) {
  fmt_constraint_into(constraint, nullptr, out);
}

void fmt_constraint_to(const Constraint& constraint, support::ChunkedText& head, std::string& out) {
  fmt_constraint_into(constraint, &head, out);
}

std::string fmt_constraint(const Constraint& constraint) {
  std::string out;
  fmt_constraint_to(constraint, out);
  return out;
}

// Passes the formatter by address, which is why fmt_constraint has to keep its form of one
// constraint in and one string out.
diagnostics::HeldRef constraint_record(const Constraint& constraint) {
  return diagnostics::hold(constraint, &fmt_constraint);
}

void debug_fmt(support::DebugWriter& w, const ComparisonFamily& family) {
  w.record("ComparisonFamily").field("domain", family.domain).field("body", family.body);
}

void debug_fmt(support::DebugWriter& w, const ConstraintBody& body) {
  if (const auto* simple = std::get_if<SimpleComparison>(&body.node)) {
    w.tuple("Simple").field(*simple);
  } else {
    // Holds as long as the body is either simple or a family; with a third form, std::get would
    // throw here and in fmt_constraint_into.
    w.tuple("Family").field(std::get<ComparisonFamily>(body.node));
  }
}

// The description field is written even when absent, unlike in the display text.
void debug_fmt(support::DebugWriter& w, const Constraint& constraint) {
  w.record("Constraint")
      .field("name", constraint.name)
      .field("body", constraint.body)
      .field("description", constraint.description);
}

}  // namespace bq::model
