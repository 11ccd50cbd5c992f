/*
 * Renders a constraint as a comparison, followed by a quantifier and conditions when it is a
 * family. Scalar comparisons are rendered directly; other bodies are normalized first and then
 * treated as a single comparison or a family. A family opens two scopes over the same pattern, one
 * for its comparison and one for its domain, both from an environment that already avoids its free
 * names. The full display adds the constraint's name, after checking the written-out size against
 * the text budget.
 */
#include "latex/problem/constraint_latex.h"

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "latex/document/builders.h"
#include "latex/expressions/avoided_names.h"
#include "latex/expressions/layout_expressions.h"
#include "ast/latex_print.h"
#include "latex/items/expression_display.h"
#include "latex/items/item_reprs.h"
#include "latex/problem/family_conditions.h"
#include "model/constraint_access.h"
#include "model/normal_form.h"
#include "model/shared_expansion.h"
#include "support/text_budget.h"

namespace bq::latex {
namespace {

// Families carry a general comparison operator, which includes the strict signs and \neq, so they
// need a wider mapping than the three senses of a single constraint. Leq leaves the switch for the
// shared return at the end.
LatexNode family_comparison_sign(ast::ComparisonOp op) {
  switch (op) {
    case ast::ComparisonOp::Eql:
      return ast::latex_token_equals();
    case ast::ComparisonOp::Neq:
      return ast::latex_token_neq();
    case ast::ComparisonOp::Geq:
      return ast::latex_token_geq();
    case ast::ComparisonOp::Lt:
      return ast::latex_token_lt();
    case ast::ComparisonOp::Gt:
      return ast::latex_token_gt();
    case ast::ComparisonOp::Leq:
      break;
  }
  return ast::latex_token_leq();
}

// Collects the variables depth first and left to right, appending to out without clearing it: the
// pattern ((i,j),k) gives i, j, k.
void family_pattern_vars(const egraph::VarPattern& pattern, std::vector<egraph::Var>& out) {
  if (const auto* named = std::get_if<egraph::VarPattern::Named>(&pattern.node)) {
    out.push_back(named->var);
    return;
  }
  for (const egraph::VarPattern& item : std::get<egraph::VarPattern::Tuple>(pattern.node).items) {
    family_pattern_vars(item, out);
  }
}

// i, or \left(i,j\right) for a tuple pattern.
LatexNode family_bound_variables_latex(const egraph::VarPattern& pattern,
                                       const LatexConversionEnv& env) {
  std::vector<egraph::Var> vars;
  family_pattern_vars(pattern, vars);
  std::vector<LatexNode> names;
  names.reserve(vars.size());
  for (const egraph::Var& var : vars) names.push_back(render_latex_var(var, env));
  // A pattern that is not a tuple is a single named variable, so names holds exactly one element
  // and front() is valid. A nested tuple loses its inner grouping: ((i,j),k) prints as one pair of
  // parentheses around i,j,k.
  if (!std::holds_alternative<egraph::VarPattern::Tuple>(pattern.node))
    return std::move(names.front());
  return latex_concat_node({latex_raw_from_str("\\left("),
                            latex_join_nodes(std::move(names), ast::latex_token_comma()),
                            latex_raw_from_str("\\right)")});
}

LatexNode family_conditions_latex(const std::vector<LatexCondition>& conditions,
                                  const LatexConversionEnv& env) {
  std::vector<LatexNode> nodes;
  nodes.reserve(conditions.size());
  for (const LatexCondition& condition : conditions) {
    // Each condition is rendered with its own clone, so changes made to an environment while
    // rendering one condition do not carry over to the next.
    nodes.push_back(render_latex_condition(condition, egraph::clone_conversion_env(env)));
  }
  return latex_join_nodes(std::move(nodes), ast::latex_token_comma());
}

LatexNode family_latex(const model::ComparisonFamily& family, const LatexConversionEnv& env) {
  const model::FamilyFunctionParts parts = model::constraint_function_body(family.body);
  const ast::Pattern<ast::TypedPhase>& pattern = parts.pattern->inner;
  // The pattern is bound before either side is displayed, and both sides use the same bound
  // environment, so a variable reads the same on the left and on the right.
  LatexConversionEnv body_env = egraph::conversion_env_bind(env, pattern);
  LatexNode comparison =
      latex_concat_moved(display_typed_expression(parts.comparison.lhs, body_env),
                         family_comparison_sign(parts.comparison.operator_.inner),
                         display_typed_expression(parts.comparison.rhs, body_env));

  // This scope opens from env rather than body_env, because the pattern is already bound there.
  // The conditions and the quantifier must both use scope.pattern and scope.inner, since the
  // domain is built from the variables of this scope. Sharing env and pattern with the comparison
  // is what its variable names rely on to match those after \forall.
  egraph::OpenedScope<egraph::LatexContext> scope = egraph::open_lambda_scope(env, pattern);
  egraph::Comprehension<egraph::LatexExtension> domain =
      family_domain_comprehension(family, scope.pattern, scope.inner);

  return latex_concat_moved(
      std::move(comparison), ast::latex_token_quad(), ast::latex_token_forall(),
      family_bound_variables_latex(scope.pattern, scope.inner), ast::latex_token_thick_space(),
      latex_command_with_text("text", "s.t."), ast::latex_token_thick_space(),
      family_conditions_latex(domain.conditions, scope.inner));
}

LatexNode comparison_latex(model::ConstraintSense sense, const typing::ExprRef& left,
                           const typing::ExprRef& right, const LatexConversionEnv& env) {
  return latex_concat_moved(display_typed_expression(left, env), latex_constraint_sense_sign(sense),
                            display_typed_expression(right, env));
}

}  // namespace

// LESS_THAN_EQUAL leaves the switch and takes the shared return, as would a value outside the
// enumeration.
LatexNode latex_constraint_sense_sign(model::ConstraintSense sense) {
  switch (sense) {
    case model::ConstraintSense::EQUAL:
      return ast::latex_token_equals();
    case model::ConstraintSense::GREATER_THAN_EQUAL:
      return ast::latex_token_geq();
    case model::ConstraintSense::LESS_THAN_EQUAL:
      break;
  }
  return ast::latex_token_leq();
}

LatexNode render_constraint_latex(const model::Constraint& constraint,
                                  const LatexConversionEnv& env) {
  // A comparison of two scalars is its own normal form (its sides float scalars by
  // construction): the normal form's checks cost more than a short row takes to render.
  if (const auto* simple = std::get_if<model::SimpleComparison>(&constraint.body.node);
      simple != nullptr &&
      std::holds_alternative<model::ComparisonShape::Scalar>(simple->shape.node)) {
    return comparison_latex(simple->sense.inner, simple->left(), simple->right(), env);
  }
  // Normalizing does not always lead to a family: the result can still be a single comparison,
  // which then prints without a quantifier.
  model::NormalConstraintBody normal = model::normalize_constraint(constraint.body);
  if (const auto* simple = std::get_if<model::NormalSimple>(&normal.node)) {
    return comparison_latex(simple->sense.inner, simple->left.expr(), simple->right.expr(), env);
  }
  const auto& family = std::get<model::ComparisonFamily>(normal.node);
  // The family's own variables are bound before its sides are shown: they avoid the names of
  // the whole family from the start.
  const LatexConversionEnv own = env_avoiding_free_names(
      env_avoiding_free_names(env, family.domain.expr()->inner), family.body.expr()->inner);
  // The environment passed on avoids the free names of the domain and of the body, so both scopes
  // opened in family_latex start from the same set of avoided names.
  return family_latex(family, own);
}

support::ChunkedText constraint_repr_latex(const model::Constraint& constraint,
                                           const LatexConversionEnv& env) {
  const std::uint64_t left = support::text_budget_left();
  // The check runs before any node is built, so an oversized constraint is refused without being
  // rendered. A size equal to the budget passes: with 1000 left, 1000 is accepted and 1001 is
  // refused.
  if (model::constraint_written_out_size(constraint, left) > left) support::refuse_text();
  // Raw text is printed as it stands, so the name is escaped by hand first; an underscore in a
  // name such as a_b would otherwise be an error inside \text.
  LatexNode name =
      latex_command_with_arg("text", latex_raw_from_str(ast::latex_escape(constraint.name)));
  return display_math_document(latex_concat_moved(std::move(name), ast::latex_token_colon(),
                                                  ast::latex_token_quad(),
                                                  render_constraint_latex(constraint, env)));
}

}  // namespace bq::latex
