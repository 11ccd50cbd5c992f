/*
 * Builds argument records with plain defaults and declares items from them. try_declare checks the
 * arguments under the namespace's current typing environment and then registers the item,
 * returning the error of whichever step refuses; declare turns such an error into a test failure.
 * Items must be declared before others refer to them.
 */
#include "model_builders.h"

namespace bq::model::testing {

PlaceholderArguments placeholder_args(const std::string& name, ast::ScalarKind kind) {
  PlaceholderArguments a{name, std::nullopt, std::nullopt, std::nullopt,
                         DtypeArgument{DtypeArgument::DataType{kind}}};
  return a;
}

std::optional<diagnostics::ModelError> try_declare(Namespace& ns, const PlaceholderArguments& a) {
  typing::TypingEnv env = ns.typing_env();
  auto placeholder = new_placeholder(env, a);
  if (!placeholder) return std::move(placeholder.error());
  return ns.add_placeholder(std::move(*placeholder), {});
}

void declare(Namespace& ns, const PlaceholderArguments& a) {
  auto error = try_declare(ns, a);
  // Ends only this helper on failure; the calling test goes on.
  ASSERT_FALSE(error.has_value()) << error_text(*error);
}

// The bounds are 0 and 1 for every kind; tests that need others overwrite them.
DecisionVarArguments var_args(const std::string& name, DecisionVarKind kind) {
  return DecisionVarArguments{name,       kind,       std::nullopt, std::nullopt,
                              lt::lit(0), lt::lit(1), std::nullopt, std::nullopt};
}

std::optional<diagnostics::ModelError> try_declare(Namespace& ns, const DecisionVarArguments& a) {
  typing::TypingEnv env = ns.typing_env();
  auto var = new_decision_var(env, a);
  if (!var) return std::move(var.error());
  return ns.add_decision_var(std::move(*var), {});
}

void declare(Namespace& ns, const DecisionVarArguments& a) {
  auto error = try_declare(ns, a);
  ASSERT_FALSE(error.has_value()) << error_text(*error);
}

std::string declared_type_text(const Namespace& ns, const std::string& name) {
  auto type = ns.type_of(lt::name(name));
  if (!type) return error_text(type.error());
  // Distinguishes a failed lookup, which gives the error text, from a name found without a type,
  // which gives "none".
  return type->type ? ast::display_type((*type->type)->inner) : "none";
}

}  // namespace bq::model::testing
