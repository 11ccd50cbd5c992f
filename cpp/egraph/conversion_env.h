// The environment of one conversion from the expression tree into `BQExpr`: the variables
// given to the binders in scope (outermost first, one level per binder) and the state that
// hands out fresh, unique variables: per name a counter for the next suffix, per (name,
// suffix) the nonce drawn with it from one xoshiro256** generator seeded by the operating
// system. A clone copies handles only (constant time); extending works on a clone. All
// clones share the generator, so every draw advances it for all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ast/latex_metadata.h"
#include "ast/leaf.h"
#include "egraph/var_pattern.h"
#include "egraph/variables.h"
#include "support/persistent_map.h"
#include "support/persistent_vector.h"
#include "support/random.h"

namespace bq::ast {
template <class P>
struct Pattern;
struct TypedPhase;
struct LatexPhase;
}  // namespace bq::ast

namespace bq::egraph {

// A plain environment's context holds nothing.
struct PlainContext {};
// A declared item as the LaTeX renderers see it: the LaTeX that stands for its name when the
// caller fixed one (its custom LaTeX), and how a membership in it is written (Natural when the
// item's type is the natural scalar type or below it).
struct LatexItemEntry {
  std::optional<ast::LatexRef> latex;
  ast::SetKind set_kind = ast::SetKind::General;
};
// A LaTeX environment's context, filled by whoever renders a model's items: the set style of
// each model item by name (read by the conversion), the item table (read by the expression
// renderer) and the names in use, which generated index names avoid. Empty for a rendering
// without a model at hand.
struct LatexContext {
  std::unordered_map<support::Symbol, ast::SetStyle> item_set_styles;
  std::unordered_map<support::Symbol, LatexItemEntry> items;
  std::unordered_set<support::Symbol> names_in_use;
};

template <class Context>
struct ConversionEnv {
  std::shared_ptr<support::Xoshiro256StarStar> nonce_source;
  std::shared_ptr<const Context> context;
  support::PersistentVector<std::vector<Var>> bound;
  support::PersistentMap<support::Symbol, std::uint64_t> counters;
  support::PersistentMap<std::pair<support::Symbol, std::uint64_t>, Nonce> nonces;
};

using PlainConversionEnv = ConversionEnv<PlainContext>;
using LatexConversionEnv = ConversionEnv<LatexContext>;

// Empty, with a generator seeded from 32 bytes of operating-system entropy (a failing
// source is an internal error).
PlainConversionEnv conversion_env_new();
// The same with the generator seeded by `seed`, so that every run draws the same nonces. A run
// whose variables' names reach the process-wide interner (the model analysis's element
// symbols, the variables of detected hints read back) then mints the same texts each time,
// where fresh entropy would add new ones that the interner keeps for good. Nonces only tell
// variables apart inside one engine instance, which a fixed seed does as well.
PlainConversionEnv conversion_env_new(std::uint64_t seed);
LatexConversionEnv latex_conversion_env_new(LatexContext context);

template <class C>
ConversionEnv<C> clone_conversion_env(const ConversionEnv<C>& env);
template <class C>
ConversionEnv<C> clone_conversion_env_2(const ConversionEnv<C>& env) {
  return clone_conversion_env(env);
}

// A fresh variable for the name: suffix = the name's counter (then counted up), nonce drawn
// and recorded for (name, suffix). `bound` is unchanged.
template <class C>
Var conversion_env_bump_name(ConversionEnv<C>& env, support::Symbol name);
// A fresh variable for the name, as a new binder level of its own.
template <class C>
void conversion_env_bind_one_in_place(ConversionEnv<C>& env, support::Symbol name);
template <class C>
ConversionEnv<C> conversion_env_bind_one(const ConversionEnv<C>& env, support::Symbol name);
// One binder level with a fresh variable per name, in position order (possibly none).
template <class C>
ConversionEnv<C> conversion_env_bind_names(const ConversionEnv<C>& env,
                                           std::span<const support::Symbol> names);
// A binder of the tree: its names by position (a position without a name hint takes "x").
PlainConversionEnv conversion_env_bind_2(const PlainConversionEnv& env,
                                         const ast::Pattern<ast::TypedPhase>& pattern);
LatexConversionEnv conversion_env_bind(const LatexConversionEnv& env,
                                       const ast::Pattern<ast::TypedPhase>& pattern);
LatexConversionEnv conversion_env_bind_3(const LatexConversionEnv& env,
                                         const ast::Pattern<ast::LatexPhase>& pattern);

// The form of the three above that matches the environment and the tree's phase.
inline PlainConversionEnv conversion_env_bind_pattern(
    const PlainConversionEnv& env, const ast::Pattern<ast::TypedPhase>& pattern) {
  return conversion_env_bind_2(env, pattern);
}
inline LatexConversionEnv conversion_env_bind_pattern(
    const LatexConversionEnv& env, const ast::Pattern<ast::TypedPhase>& pattern) {
  return conversion_env_bind(env, pattern);
}
inline LatexConversionEnv conversion_env_bind_pattern(
    const LatexConversionEnv& env, const ast::Pattern<ast::LatexPhase>& pattern) {
  return conversion_env_bind_3(env, pattern);
}

template <class C>
struct BoundNamed {
  VarPattern pattern;      // the new variable
  ConversionEnv<C> outer;  // past that variable's suffix, no new level
  ConversionEnv<C> inner;  // with the variable bound as a new level
};
// Binds `name` in a clone (inner) and moves another clone (outer) past the suffix given, so
// that a later fresh variable of the name from either gets a higher suffix.
template <class C>
BoundNamed<C> conversion_env_bind_named(const ConversionEnv<C>& env, support::Symbol name);

// The variable of a bound variable of the tree, with the nonce recorded for its name and
// suffix; none when the binder index reaches past the binders in scope. An offset past its
// binder's variables is a malformed tree (internal error).
template <class C>
std::optional<Var> conversion_env_bound_var(const ConversionEnv<C>& env, const ast::BoundVar& var);

}  // namespace bq::egraph
