/*
 * Checks how binding names in a conversion environment yields variables with a name, a suffix and
 * a nonce. Suffixes count up per name within an environment, and lookups go by binder level and
 * position. Binding returns a new environment, except for the in-place and bump calls, which
 * change the one they are given.
 */
#include <gtest/gtest.h>

#include "egraph/conversion_env.h"
#include "support/internal_error.h"
#include "term_fixtures.h"

namespace {

using namespace bq::egraph;
using bq::ast::BoundVar;
using bq::support::Symbol;

const Symbol kI = Symbol::intern("i");
const Symbol kX = Symbol::intern("x");

TEST(ConversionEnv, BindingsGiveSuffixesInOrder) {
  PlainConversionEnv env = conversion_env_new();
  EXPECT_FALSE(conversion_env_bound_var(env, BoundVar{0, 0}));
  // One pattern binding i twice: suffixes 0 and 1, counter 2.
  const Symbol twice[] = {kI, kI};
  PlainConversionEnv pair = conversion_env_bind_names(env, std::span<const Symbol>(twice));
  EXPECT_EQ(conversion_env_bound_var(pair, BoundVar{0, 0})->suffix, 0u);
  EXPECT_EQ(conversion_env_bound_var(pair, BoundVar{0, 1})->suffix, 1u);
  EXPECT_EQ(*pair.counters.find(kI), 2u);
  EXPECT_TRUE(env.counters.empty());  // the source is unchanged
  // x, then x again: the innermost binder first.
  PlainConversionEnv inner = conversion_env_bind_one(conversion_env_bind_one(env, kX), kX);
  // The first number of a BoundVar counts binders outwards from the innermost, and the second is
  // the position within that binder. With x bound twice, level 0 has suffix 1 and level 1 has
  // suffix 0.
  EXPECT_EQ(conversion_env_bound_var(inner, BoundVar{0, 0})->suffix, 1u);
  EXPECT_EQ(conversion_env_bound_var(inner, BoundVar{1, 0})->suffix, 0u);
  EXPECT_FALSE(conversion_env_bound_var(inner, BoundVar{2, 0}));
  // A binder without names still counts as a level.
  PlainConversionEnv empty_level = conversion_env_bind_names(conversion_env_bind_one(env, kX), {});
  EXPECT_EQ(conversion_env_bound_var(empty_level, BoundVar{1, 0})->name, kX);
  // A level past the outermost binder gives an empty result, but a position missing from an
  // existing level is an internal error.
  EXPECT_THROW(conversion_env_bound_var(empty_level, BoundVar{0, 0}), bq::support::InternalError);
}

TEST(ConversionEnv, ClonesShareTheGeneratorAndDiverge) {
  PlainConversionEnv env = conversion_env_new();
  conversion_env_bind_one_in_place(env, kX);
  PlainConversionEnv a = clone_conversion_env(env);
  PlainConversionEnv b = clone_conversion_env(env);
  Var va = *conversion_env_bound_var(conversion_env_bind_one(a, kI), BoundVar{0, 0});
  // The variable is copied out of the temporary environment within this statement, before that
  // environment is destroyed.
  Var vb = *conversion_env_bind_one(b, kI).bound.back().begin();
  EXPECT_EQ(va.suffix, 0u);
  EXPECT_EQ(vb.suffix, 0u);
  EXPECT_NE(va.nonce, vb.nonce);  // the shared generator moved on between the draws
  // A resolved variable carries the nonce recorded for its name and suffix.
  EXPECT_EQ(conversion_env_bound_var(env, BoundVar{0, 0})->nonce,
            *env.nonces.find(std::pair{kX, 0ul}));
}

TEST(ConversionEnv, BindNamedMovesBothEnvironmentsPastTheSuffix) {
  LatexConversionEnv env = latex_conversion_env_new(LatexContext{});
  // The two bumps use up suffixes 0 and 1, so the binding below gets 2 and the next bump on either
  // side gives 3. Only the inner environment gains a level; the outer one just moves its counter.
  for (int i = 0; i < 2; ++i) conversion_env_bump_name(env, kX);
  BoundNamed<LatexContext> bound = conversion_env_bind_named(env, kX);
  const Var& var = std::get<VarPattern::Named>(bound.pattern.node).var;
  EXPECT_EQ(var.suffix, 2u);
  EXPECT_EQ(conversion_env_bound_var(bound.inner, BoundVar{0, 0}), var);
  EXPECT_EQ(conversion_env_bump_name(bound.outer, kX).suffix, 3u);
  EXPECT_EQ(conversion_env_bump_name(bound.inner, kX).suffix, 3u);
  EXPECT_EQ(bound.outer.bound.size(), 0u);
}

TEST(ConversionEnv, TwoEnvironmentsGiveTheSameSuffixesAndOtherNonces) {
  PlainConversionEnv a = conversion_env_new(), b = conversion_env_new();
  // Suffixes depend only on an environment's own counters, so they repeat across environments, and
  // the nonce is what tells the two variables apart.
  Var va = conversion_env_bump_name(a, kX), vb = conversion_env_bump_name(b, kX);
  EXPECT_EQ(va.suffix, vb.suffix);
  EXPECT_NE(va.nonce, vb.nonce);
}

}  // namespace
