/*
 * Mints variables for the binders of an expression tree and finds them again from binder indices.
 * Every binding goes through conversion_env_bump_name, which takes a suffix from the name's
 * counter, draws a nonce and records it; the callers differ in how they group the results into
 * levels. Functions that return an environment work on a copy and leave the caller's levels and
 * counters as they were, while the generator behind nonce_source is shared and moves on.
 * conversion_env_bound_var is the reading side and counts levels from the innermost end.
 */
#include "egraph/conversion_env.h"

#include "ast/pattern_ops.h"
#include "support/internal_error.h"

namespace bq::egraph {

PlainConversionEnv conversion_env_new() {
  PlainConversionEnv env;
  env.nonce_source =
      std::make_shared<support::Xoshiro256StarStar>(support::Xoshiro256StarStar::from_entropy());
  env.context = std::make_shared<const PlainContext>();
  return env;
}

PlainConversionEnv conversion_env_new(std::uint64_t seed) {
  PlainConversionEnv env;
  env.nonce_source =
      std::make_shared<support::Xoshiro256StarStar>(support::Xoshiro256StarStar::from_seed(seed));
  env.context = std::make_shared<const PlainContext>();
  return env;
}

LatexConversionEnv latex_conversion_env_new(LatexContext context) {
  LatexConversionEnv env;
  env.nonce_source =
      std::make_shared<support::Xoshiro256StarStar>(support::Xoshiro256StarStar::from_entropy());
  env.context = std::make_shared<const LatexContext>(std::move(context));
  return env;
}

template <class C>
ConversionEnv<C> clone_conversion_env(const ConversionEnv<C>& env) {
  return env;
}

template <class C>
Var conversion_env_bump_name(ConversionEnv<C>& env, support::Symbol name) {
  const std::uint64_t* counter = env.counters.find(name);
  // A name without a counter starts at suffix 0. With a counter of 3 the variable gets suffix 3
  // and the counter becomes 4, so one environment does not give out the same (name, suffix) twice.
  const std::uint64_t suffix = counter ? *counter : 0;
  env.counters = env.counters.insert(name, suffix + 1);
  const Nonce nonce{static_cast<std::int64_t>(env.nonce_source->next64())};
  env.nonces = env.nonces.insert({name, suffix}, nonce);
  return Var{name, suffix, nonce};
}

template <class C>
void conversion_env_bind_one_in_place(ConversionEnv<C>& env, support::Symbol name) {
  Var var = conversion_env_bump_name(env, name);
  env.bound = env.bound.push_back({var});
}

template <class C>
ConversionEnv<C> conversion_env_bind_one(const ConversionEnv<C>& env, support::Symbol name) {
  ConversionEnv<C> out = env;
  conversion_env_bind_one_in_place(out, name);
  return out;
}

template <class C>
ConversionEnv<C> conversion_env_bind_names(const ConversionEnv<C>& env,
                                           std::span<const support::Symbol> names) {
  ConversionEnv<C> out = env;
  std::vector<Var> level;
  level.reserve(names.size());
  // Bumping on `out` rather than `env` keeps repeated names apart: for {x, x} with no counter yet,
  // the level becomes x with suffix 0 and x with suffix 1.
  for (support::Symbol name : names) level.push_back(conversion_env_bump_name(out, name));
  // Pushed even when `names` is empty: binder indices count levels, so a binder without variables
  // must still take one, or references to outer binders would land one level off.
  out.bound = out.bound.push_back(std::move(level));
  return out;
}

namespace {

// One name per position of the pattern; a position without a named variable is "x".
template <class P>
std::vector<support::Symbol> binder_names(const ast::Pattern<P>& pattern) {
  static const support::Symbol kUnnamed = support::Symbol::intern("x");
  std::vector<support::Symbol> names;
  // The positions must stay those of the pattern, since var_offset later indexes the level built
  // from these names.
  for (const ast::NameHint& hint : ast::pattern_bound_names(pattern))
    names.push_back(hint ? hint->inner.name : kUnnamed);
  return names;
}

}  // namespace

PlainConversionEnv conversion_env_bind_2(const PlainConversionEnv& env,
                                         const ast::Pattern<ast::TypedPhase>& pattern) {
  // The span views a temporary vector, which lives until the end of the full expression and so
  // outlasts the call.
  return conversion_env_bind_names(env, std::span<const support::Symbol>(binder_names(pattern)));
}

LatexConversionEnv conversion_env_bind(const LatexConversionEnv& env,
                                       const ast::Pattern<ast::TypedPhase>& pattern) {
  return conversion_env_bind_names(env, std::span<const support::Symbol>(binder_names(pattern)));
}

LatexConversionEnv conversion_env_bind_3(const LatexConversionEnv& env,
                                         const ast::Pattern<ast::LatexPhase>& pattern) {
  return conversion_env_bind_names(env, std::span<const support::Symbol>(binder_names(pattern)));
}

template <class C>
BoundNamed<C> conversion_env_bind_named(const ConversionEnv<C>& env, support::Symbol name) {
  ConversionEnv<C> outer = env;
  // Both copies start from the counter of `env`: if it stands at 4, the variable bound in `inner`
  // has suffix 4 and both counters end at 5.
  conversion_env_bump_name(outer, name);
  ConversionEnv<C> inner = conversion_env_bind_one(env, name);
  Var var = inner.bound.back().front();
  return BoundNamed<C>{VarPattern{VarPattern::Named{var}}, std::move(outer), std::move(inner)};
}

template <class C>
std::optional<Var> conversion_env_bound_var(const ConversionEnv<C>& env,
                                            const ast::BoundVar& bound_var) {
  const std::size_t depth = env.bound.size();
  if (bound_var.binder_index >= depth) return std::nullopt;
  // Index 0 is the innermost binder, which is the last level. With three levels, index 0 reads
  // level 2, index 2 reads level 0, and index 3 has already returned none.
  const std::vector<Var>& level = env.bound[depth - 1 - bound_var.binder_index];
  if (bound_var.var_offset >= level.size())
    support::throw_internal_error(
        "internal error: a bound variable's offset lies past its binder's pattern");
  Var var = level[bound_var.var_offset];
  if (const Nonce* nonce = env.nonces.find(std::pair{var.name, var.suffix})) var.nonce = *nonce;
  return var;
}

// The template bodies live in this source file, so other sources can link only against the
// contexts instantiated here; a new context type needs its own use of the macro.
#define BQ_INSTANTIATE_CONVERSION_ENV(C)                                                       \
  template ConversionEnv<C> clone_conversion_env(const ConversionEnv<C>&);                     \
  template Var conversion_env_bump_name(ConversionEnv<C>&, support::Symbol);                   \
  template void conversion_env_bind_one_in_place(ConversionEnv<C>&, support::Symbol);          \
  template ConversionEnv<C> conversion_env_bind_one(const ConversionEnv<C>&, support::Symbol); \
  template ConversionEnv<C> conversion_env_bind_names(const ConversionEnv<C>&,                 \
                                                      std::span<const support::Symbol>);       \
  template BoundNamed<C> conversion_env_bind_named(const ConversionEnv<C>&, support::Symbol);  \
  template std::optional<Var> conversion_env_bound_var(const ConversionEnv<C>&,                \
                                                       const ast::BoundVar&);
BQ_INSTANTIATE_CONVERSION_ENV(PlainContext)
BQ_INSTANTIATE_CONVERSION_ENV(LatexContext)
#undef BQ_INSTANTIATE_CONVERSION_ENV

}  // namespace bq::egraph
