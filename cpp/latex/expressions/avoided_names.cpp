/*
 * Copies a conversion environment and raises its per-name suffix counters, leaving the caller's
 * environment untouched. Both expression overloads collect the shown free names and pass them to
 * env_avoiding_names.
 */
#include "latex/expressions/avoided_names.h"

#include "ast/free_var_occurrences.h"

namespace bq::latex {

LatexConversionEnv env_avoiding_names(const LatexConversionEnv& env,
                                      const std::unordered_set<support::Symbol>& names) {
  LatexConversionEnv out = env;
  for (support::Symbol name : names) {
    const std::uint64_t* count = out.counters.find(name);
    // Only a missing or zero count is raised; a count of 3 stays 3, so suffixes already handed out
    // are not reused.
    if (count == nullptr || *count == 0) out.counters = out.counters.insert(name, 1);
  }
  return out;
}

LatexConversionEnv env_avoiding_free_names(const LatexConversionEnv& env,
                                           const ast::AstExpr<ast::TypedPhase>& expr) {
  return env_avoiding_names(env, ast::shown_free_names(expr));
}

LatexConversionEnv env_avoiding_free_names(const LatexConversionEnv& env,
                                           const ast::AstExpr<ast::LatexPhase>& expr) {
  return env_avoiding_names(env, ast::shown_free_names(expr));
}

}  // namespace bq::latex
