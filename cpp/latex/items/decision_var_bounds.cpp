/*
 * Writes a decision variable's value set and the chain of its lower bound, subscripted name and
 * upper bound. `decision_var_bounds_latex` gets the index names once and shares them between the
 * name and both bounds, so that a letter means the same axis across the line.
 * `decision_var_bound_latex` then registers the names in a cloned environment and picks the form
 * of a bound by its variant: a function has its parameters replaced by the names, a static float
 * stands bare, and the others are displayed and subscripted.
 */
#include "latex/items/decision_var_bounds.h"

#include <variant>

#include "ast/binders.h"
#include "ast/build.h"
#include "latex/document/builders.h"
#include "latex/items/expression_display.h"
#include "latex/items/item_indices.h"
#include "latex/items/item_names.h"
#include "support/internal_error.h"

namespace bq::latex {
namespace {

LatexNode domain_number_set(std::string_view letter) {
  return latex_command_with_arg("mathbb", latex_text_from_str(letter));
}

// One free variable per position of the lambda's pattern, named by the index names and typed
// by the parameter type (its components when it is a tuple).
std::vector<typing::ExprRef> index_references(const std::vector<IndexName>& names,
                                              const typing::Type& parameter_type) {
  const auto* tuple = parameter_type.get_if<typing::Type::Tuple>();
  std::vector<typing::ExprRef> refs;
  refs.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A parameter that is no tuple gives its whole type to each name; so does a tuple with fewer
    // components than names, for the names past its end. With the parameter type (A, B) and the
    // names i, j, the index i gets A and j gets B.
    const typing::Type& type =
        tuple && k < tuple->components.size() ? tuple->components[k]->inner : parameter_type;
    // The symbol is the one `env_with_index_names` registers, which is what makes the variable
    // print as its index name.
    refs.push_back(ast::build::located_free_variable(index_name_symbol(names[k]), type, {}));
  }
  return refs;
}

LatexNode function_bound_latex(const typing::LambdaExpression& function,
                               const std::vector<IndexName>& names,
                               const egraph::LatexConversionEnv& env) {
  const typing::ExprRef& expr = function.expr();
  // The parameter types are read from the recorded arrow type, so both it and the lambda node are
  // required before the body is opened.
  const auto* arrow = typing::recorded_type(*expr).get_if<typing::Type::Arrow>();
  if (!arrow) throw support::InternalError("FunctionExpression must have type Arrow");
  const auto* lam = expr->inner.get_if<typing::Expr::Lam>();
  if (!lam)
    throw support::InternalError("LambdaExpression must have a lambda abstraction expression");
  std::vector<typing::ExprRef> refs = index_references(names, arrow->domain->inner);
  typing::ExprRef body = ast::instantiate_bound_vars<ast::TypedPhase>(*lam->body, 0, refs);
  return display_typed_expression(body, env);
}

}  // namespace

LatexNode decision_var_domain_latex(const model::DecisionVar& var) {
  switch (var.kind) {
    case model::DecisionVarKind::BINARY:
      return latex_braces(latex_concat_node(
          {latex_text_from_str("0"), ast::latex_token_comma(), latex_text_from_str("1")}));
    case model::DecisionVarKind::INTEGER:
      return domain_number_set("Z");
    case model::DecisionVarKind::SEMI_INTEGER:
      return domain_number_set("N");
    case model::DecisionVarKind::SEMI_CONTINUOUS:
      return latex_subscript(domain_number_set("R"),
                             latex_concat_node({ast::latex_token_geq(), latex_text_from_str("0")}));
    case model::DecisionVarKind::CONTINUOUS:
      // Leaves the switch for the plain \mathbb{R} below, which also covers a value outside the
      // enumerators.
      break;
  }
  return domain_number_set("R");
}

LatexNode decision_var_bound_latex(const model::DecisionVarBound& bound,
                                   const std::vector<IndexName>& names,
                                   const egraph::LatexConversionEnv& env) {
  egraph::LatexConversionEnv scoped = env_with_index_names(env, names);
  if (const auto* function = std::get_if<typing::LambdaExpression>(&bound.node)) {
    return function_bound_latex(*function, names, scoped);
  }
  LatexNode rendered = display_typed_expression(bound.expr(), scoped);
  // A static float is one number shared by all elements, so it takes no subscript: with names i, j
  // an array bound u becomes u_{i,j} while 0 stays 0.
  if (std::holds_alternative<typing::StaticFloatExpression>(bound.node)) return rendered;
  return subscripted_by_index_names(std::move(rendered), names);
}

std::optional<LatexNode> decision_var_bounds_latex(const model::DecisionVar& var,
                                                   const egraph::LatexConversionEnv& env) {
  if (var.kind == model::DecisionVarKind::BINARY) return std::nullopt;
  std::vector<IndexName> names;
  // A scalar variable keeps `names` empty, and the subscripting below then returns its base
  // unchanged.
  if (decision_var_index_count(var) > 0) names = decision_var_index_names(var, env);
  LatexNode middle = subscripted_by_index_names(decision_var_name_latex(var), names);
  return latex_concat_node({decision_var_bound_latex(var.lower_bound, names, env),
                            ast::latex_token_leq(), std::move(middle), ast::latex_token_leq(),
                            decision_var_bound_latex(var.upper_bound, names, env)});
}

}  // namespace bq::latex
