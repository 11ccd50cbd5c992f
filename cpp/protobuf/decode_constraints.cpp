#include <cstddef>
#include <utility>
#include <variant>

#include "ast/decoded_nodes.h"
#include "model/constraint.h"
#include "protobuf/decode_steps.h"
#include "support/interrupt.h"
#include "typing/subtyping.h"
#include "typing/views/comparison_typing_memo.h"

namespace bq::protobuf {
namespace {

using LRef = ast::ExprRef<ast::LatexPhase>;

// A refusal of the comparison check: its typing failures as the checker's own.
DecodeError comparison_refusal(diagnostics::ModelError error) {
  using ME = diagnostics::ModelErrorMessage;
  if (auto* typing = std::get_if<ME::TypeError>(&error.error->value)) {
    return DecodeError{DecodeError::TypeError{typing->error}};
  }
  return from_model_error(std::move(error));
}

// The comparison operator (== 0, <= 2, >= 3) of a constraint's sense; the senses a constraint
// cannot have are InvalidVariant, the rest UnspecifiedVariant.
Decoded<std::uint8_t> constraint_operator(const std::optional<std::int32_t>& sense) {
  const char* refused = nullptr;
  switch (sense.value_or(0)) {
    case 1:
      return std::uint8_t{0};
    case 5:
      return std::uint8_t{2};
    case 6:
      return std::uint8_t{3};
    case 2:
      refused = "NotEqual";
      break;
    case 3:
      refused = "LessThan";
      break;
    case 4:
      refused = "GreaterThan";
      break;
    default:
      return std::unexpected(unspecified_variant("sense", "Constraint.SimpleComparison"));
  }
  return std::unexpected(
      DecodeError{DecodeError::InvalidVariant{"Constraint.SimpleComparison.sense", refused,
                                              "`Equal`, `LessThanEqual`, or `GreaterThanEqual`"}});
}

// What typing one constraint leaves for the next: rows saved from a Python loop differ from
// the row before only in their numbers, and are typed from it as the loop typed them. The
// namespace is complete before the first constraint is read, so the memo's count of its items
// never changes.
struct RowTypings {
  typing::ComparisonTypingMemo comparisons;
  model::SingleComparisonMemo shapes;
  typing::TypeOrderMemo type_orders;
  static constexpr std::size_t kNames = 0;
};

Decoded<model::Constraint> decode_simple(const SimpleComparisonMsg& m, std::string name,
                                         std::optional<std::string> description,
                                         model::Namespace& ns, ExpressionDecodes& exprs,
                                         RowTypings& rows) {
  auto op = constraint_operator(m.sense);
  if (!op) return std::unexpected(std::move(op.error()));
  if (!m.left) return std::unexpected(missing_field("SimpleComparison.left", "Constraint"));
  auto left = exprs.take(*m.left);
  if (!left) return std::unexpected(std::move(left.error()));
  if (!m.right) return std::unexpected(missing_field("SimpleComparison.right", "Constraint"));
  auto right = exprs.take(*m.right);
  if (!right) return std::unexpected(std::move(right.error()));
  const LRef comparison = ast::located_expr<ast::LatexPhase>(ast::LatexExpr::OverloadedComparison{
      ast::build_comparison_node_payload(*op, {}, std::move(*left), std::move(*right))});
  auto simple = [&]() -> std::expected<model::SimpleComparison, diagnostics::ModelError> {
    if (auto row = rows.comparisons.find(comparison, RowTypings::kNames))
      return rows.shapes.of_sides(row->comparison, std::move(row->lhs), std::move(row->rhs),
                                  row->typed_like);
    const typing::TypeOrderMemoScope type_orders(rows.type_orders);
    typing::TypingEnv env = ns.typing_env();
    auto typed = model::typed_comparison_node(env, comparison);
    if (!typed) return std::unexpected(std::move(typed.error()));
    auto fresh = rows.shapes.of(*typed);
    if (fresh) fresh->typed_like = rows.comparisons.keep(comparison, RowTypings::kNames, *typed);
    return fresh;
  }();
  if (!simple) return std::unexpected(comparison_refusal(std::move(simple.error())));
  return model::Constraint{model::ConstraintName(name), model::ConstraintBody{std::move(*simple)},
                           std::move(description)};
}

Decoded<model::Constraint> decode_family(const ComparisonFamilyMsg& m, std::string name,
                                         std::optional<std::string> description,
                                         model::Namespace& ns, ExpressionDecodes& exprs) {
  if (!m.domain) return std::unexpected(missing_field("ComparisonFamily.domain", "Constraint"));
  auto domain_expr = exprs.take(*m.domain);
  if (!domain_expr) return std::unexpected(std::move(domain_expr.error()));
  typing::TypingEnv env = ns.typing_env();
  auto domain = model::constraint_family_domain(env, *domain_expr);
  if (auto* error = std::get_if<typing::TypingError>(&domain)) {
    return std::unexpected(from_typing_error(std::move(*error)));
  }
  if (!m.body) return std::unexpected(missing_field("ComparisonFamily.body", "Constraint"));
  auto body = exprs.take(*m.body);
  if (!body) return std::unexpected(std::move(body.error()));
  auto family =
      model::new_constraint_family(env, std::move(std::get<typing::StreamExpression>(domain)),
                                   *body, std::move(name), std::move(description));
  if (auto* error = std::get_if<typing::TypingError>(&family)) {
    return std::unexpected(from_typing_error(std::move(*error)));
  }
  return std::move(std::get<model::Constraint>(family));
}

Decoded<model::Constraint> decode_constraint(const ConstraintMsg& m, model::Namespace& ns,
                                             ExpressionDecodes& exprs, RowTypings& rows) {
  if (!m.name) return std::unexpected(missing_field("name", "Constraint"));
  switch (m.body) {
    case ConstraintMsg::Body::SimpleComparison:
      return decode_simple(m.simple, *m.name, m.description, ns, exprs, rows);
    case ConstraintMsg::Body::ComparisonFamily:
      return decode_family(m.family, *m.name, m.description, ns, exprs);
    case ConstraintMsg::Body::None:
      break;
  }
  return std::unexpected(missing_field("body", "Constraint"));
}

}  // namespace

std::optional<DecodeError> decode_constraint_entries(const ProblemMsg& message,
                                                     model::Problem& problem,
                                                     ExpressionDecodes& exprs) {
  RowTypings rows;
  for (const auto& entry : message.constraints) {
    const ConstraintListMsg& list = entry.second;
    for (std::size_t k = 0; k < list.constraints.size() + list.kept.size(); ++k) {
      // A definition is typed and registered in tens of microseconds, and a loop in Python
      // may have saved 10^5 of them: polled each (an expression's decoder polls only
      // past thousands of its own nodes).
      support::poll_interrupt();
      const ConstraintMsg& definition = exprs.definition(list, k);
      auto constraint = decode_constraint(definition, problem.namespace_, exprs, rows);
      if (!constraint) return std::move(constraint.error());
      // Registered as the Python API registers it: under its own name, agreeing with the
      // definitions already there.
      if (auto refused = model::add_constraint(problem, ast::located(std::move(*constraint)), {})) {
        return from_model_error(std::move(*refused));
      }
    }
  }
  return std::nullopt;
}

}  // namespace bq::protobuf
