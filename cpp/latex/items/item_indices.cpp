/*
 * Works out how many indices an item has, names them and attaches the names to the item's symbol
 * as a subscript. The symbol functions call the name functions, which call the count functions
 * first, because the count decides which names fit. A decision variable may borrow names from a
 * function bound, while a placeholder starts from the defaults. Freshening against the
 * environment's context comes last, so borrowed names go through it too.
 */
#include "latex/items/item_indices.h"

#include <variant>

#include "ast/pattern_ops.h"
#include "latex/document/builders.h"
#include "latex/items/item_names.h"
#include "support/internal_error.h"

namespace bq::latex {
namespace {

// A list of kinds describes a tuple key with one index per component, so a list of three gives 3;
// a single kind gives 1.
template <class Kind>
std::size_t key_kinds_arity(const model::KeyKinds<Kind>& kinds) {
  if (const auto* list = std::get_if<std::vector<Kind>>(&kinds.node)) return list->size();
  return 1;
}

template <class Kind>
std::size_t keys_spec_arity(const model::KeysSpec<Kind>& spec) {
  if (const auto* expr = std::get_if<model::DictKeyExpression>(&spec.node)) {
    return key_kinds_arity(expr->key_type);
  }
  // The kinds are stored either inside a key expression or directly, and both forms are counted by
  // the same helper. A further alternative in the variant would make this std::get throw.
  return key_kinds_arity(std::get<model::KeyKinds<Kind>>(spec.node));
}

// The parameter names of a function bound whose pattern has exactly `count` positions; a
// position that binds no name keeps the default.
std::optional<std::vector<IndexName>> bound_parameter_names(const model::DecisionVarBound& bound,
                                                            std::size_t count) {
  const auto* lambda = std::get_if<typing::LambdaExpression>(&bound.node);
  if (!lambda) return std::nullopt;
  const auto* lam = lambda->expr()->inner.get_if<typing::Expr::Lam>();
  if (!lam)
    throw support::InternalError("LambdaExpression must have a lambda abstraction expression");
  const ast::Pattern<ast::TypedPhase>& pattern = lam->pattern->inner;
  // The match must be exact: with 2 indices, a pattern of one position is turned down as a whole,
  // and the caller moves on to its next source of names.
  if (ast::pattern_var_count(pattern) != count) return std::nullopt;
  std::vector<IndexName> names = default_index_names(count);
  std::vector<ast::NameHint> hints = ast::pattern_bound_names(pattern);
  // Starting from the defaults lets unnamed positions keep theirs: with count 2 and only the first
  // position named a, the result is a followed by the second default. The test against the size of
  // hints keeps the access in range if that list is shorter.
  for (std::size_t p = 0; p < count && p < hints.size(); ++p) {
    if (hints[p]) names[p] = IndexName{std::string(hints[p]->inner.name.text()), std::nullopt};
  }
  return names;
}

}  // namespace

std::size_t decision_var_index_count(const model::DecisionVar& var) {
  if (const auto* shape = std::get_if<model::ShapeSpec>(&var.repr.node)) {
    return shape->shape.inner.size();
  }
  return keys_spec_arity(std::get<model::DecisionVarShape::DictKeys>(var.repr.node).spec);
}

std::size_t placeholder_index_count(const model::Placeholder& placeholder) {
  return std::visit(
      [](const auto& repr) -> std::size_t {
        using R = std::decay_t<decltype(repr)>;
        if constexpr (std::is_same_v<R, model::PlaceholderRepr::Array>) {
          // The other branch serves every alternative that is not an array, so a new one without a
          // spec member fails to compile here.
          return repr.ndim.inner;
        } else {
          return keys_spec_arity(repr.spec);
        }
      },
      placeholder.repr.node);
}

std::vector<IndexName> decision_var_index_names(const model::DecisionVar& var,
                                                const egraph::LatexConversionEnv& env) {
  std::size_t count = decision_var_index_count(var);
  if (count == 0) return {};
  // The lower bound has priority. A lower bound that is a function of the right arity wins even if
  // it names no position, since it then returns the defaults and the upper bound is not consulted.
  std::optional<std::vector<IndexName>> names = bound_parameter_names(var.lower_bound, count);
  if (!names) names = bound_parameter_names(var.upper_bound, count);
  if (!names) names = default_index_names(count);
  return freshen_index_names(std::move(*names), *env.context);
}

std::vector<IndexName> placeholder_index_names(const model::Placeholder& placeholder,
                                               const egraph::LatexConversionEnv& env) {
  return freshen_index_names(default_index_names(placeholder_index_count(placeholder)),
                             *env.context);
}

LatexNode decision_var_symbol_latex(const model::DecisionVar& var,
                                    const egraph::LatexConversionEnv& env) {
  return subscripted_by_index_names(decision_var_name_latex(var),
                                    decision_var_index_names(var, env));
}

LatexNode placeholder_symbol_latex(const model::Placeholder& placeholder,
                                   const egraph::LatexConversionEnv& env) {
  return subscripted_by_index_names(placeholder_name_latex(placeholder),
                                    placeholder_index_names(placeholder, env));
}

}  // namespace bq::latex
