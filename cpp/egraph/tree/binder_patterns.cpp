// The patterns of binders: named against an environment, read as expressions, and the scope a
// lambda over a stream opens.

#include <string>

#include "ast/deep_recursion.h"
#include "egraph/tree/to_bq_expr.h"
#include "support/internal_error.h"

namespace bq::egraph {

namespace {

// Rebuilds the pattern with the names that the environment holds for its variables. The
// environment must already have this pattern bound as its innermost scope, because the variables
// are looked up at level 0.
template <class C, class P>
VarPattern named_pattern(const ast::Pattern<P>& pattern, const ConversionEnv<C>& env) {
  ast::RecursionStep step;
  using Pat = ast::Pattern<P>;
  if (const auto* bvar = pattern.template get_if<typename Pat::BVar>()) {
    std::optional<Var> var = conversion_env_bound_var(env, ast::BoundVar{0, bvar->var_offset});
    if (!var)
      support::throw_internal_error(
          "internal error: entered unreachable code: Failed to get unique name for bound "
          "variable: " +
          std::to_string(bvar->var_offset));
    return VarPattern{VarPattern::Named{*var}};
  }
  // A free variable keeps its own name with zero counters, and the environment is not consulted.
  if (const auto* fvar = pattern.template get_if<typename Pat::FVar>())
    return VarPattern{VarPattern::Named{Var{fvar->var, 0, Nonce{0}}}};
  VarPattern::Tuple members;
  for (const auto& member : std::get<typename Pat::Tuple>(pattern.node).patterns)
    members.items.push_back(named_pattern(member->inner, env));
  return VarPattern{std::move(members)};
}

// Keeps the nesting of the pattern: (a, (b, c)) becomes a tuple of a and a tuple of b and c.
template <class X>
BQExpr<X> pattern_expr(const VarPattern& pattern) {
  ast::RecursionStep step;
  if (const auto* named = std::get_if<VarPattern::Named>(&pattern.node))
    return bq_expr_from<X>(named->var);
  std::vector<BQExpr<X>> items;
  for (const VarPattern& member : std::get<VarPattern::Tuple>(pattern.node).items)
    items.push_back(pattern_expr<X>(member));
  return BQExpr<X>{typename BQExpr<X>::Tuple{std::move(items)}};
}

}  // namespace

template <class C, class P>
VarPattern name_binder_pattern(const ast::Pattern<P>& pattern, const ConversionEnv<C>& env) {
  return ast::run_guarded([&] { return named_pattern(pattern, env); });
}

template <class X>
BQExpr<X> bound_pattern_to_expr(const VarPattern& pattern) {
  return ast::run_guarded([&] { return pattern_expr<X>(pattern); });
}

template <class C, class P>
OpenedScope<C> open_lambda_scope(const ConversionEnv<C>& env, const ast::Pattern<P>& pattern) {
  ConversionEnv<C> outer = env;
  ConversionEnv<C> inner = conversion_env_bind_pattern(env, pattern);
  // The outer environment does not get the new scope, but the names that the scope has taken are
  // bumped in it too, so what is converted with it later takes them into account.
  for (const Var& var : inner.bound.back()) conversion_env_bump_name(outer, var.name);
  // This needs the inner environment: the given one has no scope for the pattern yet, and the
  // lookup would hit the wrong scope or none.
  VarPattern named = name_binder_pattern(pattern, inner);
  return OpenedScope<C>{std::move(named), std::move(outer), std::move(inner)};
}

// The templates are defined in a source file, so other files can link just the combinations
// instantiated here. A new pair of context and phase needs its own line below.
#define BQ_INSTANTIATE_BINDER_PATTERNS(C, P)                                                \
  template VarPattern name_binder_pattern(const ast::Pattern<P>&, const ConversionEnv<C>&); \
  template OpenedScope<C> open_lambda_scope(const ConversionEnv<C>&, const ast::Pattern<P>&);
BQ_INSTANTIATE_BINDER_PATTERNS(PlainContext, ast::TypedPhase)
BQ_INSTANTIATE_BINDER_PATTERNS(LatexContext, ast::TypedPhase)
BQ_INSTANTIATE_BINDER_PATTERNS(LatexContext, ast::LatexPhase)
#undef BQ_INSTANTIATE_BINDER_PATTERNS
template BQExpr<PlainExtension> bound_pattern_to_expr(const VarPattern&);
template BQExpr<LatexExtension> bound_pattern_to_expr(const VarPattern&);

}  // namespace bq::egraph
