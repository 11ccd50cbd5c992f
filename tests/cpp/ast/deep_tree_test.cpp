// Trees far deeper than the ordinary stack: traversals move to a large stack and succeed,
// and only absurd depths end in an internal error, never in a crash.
#include <gtest/gtest.h>

#include "ast/binding.h"
#include "support/internal_error.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// ((leaf + x) + x) + ... with `levels` additions.
Ref chain(Ref leaf, const Ref& x, int levels) {
  Ref e = std::move(leaf);
  for (int i = 0; i < levels; ++i) e = add(e, x);
  return e;
}

TEST(DeepTrees, TraversalsSucceedFarBeyondTheOrdinaryStack) {
  constexpr int kLevels = 200000;
  const Ref x = fvar("x");
  const Ref a = chain(bvar(0, 0), x, kLevels);
  const Ref b = chain(bvar(0, 0, span_at(4)), x, kLevels);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(hash_value(a->inner), hash_value(b->inner));
  EXPECT_FALSE(*a == *chain(bvar(0, 1), x, kLevels));

  const std::vector<Ref> args = {fvar("y")};
  const Ref opened = instantiate_bound_vars<L>(*a, 0, args);
  EXPECT_EQ(*opened, *chain(fvar("y"), x, kLevels));
  const std::vector<support::Symbol> names = {sym("y")};
  EXPECT_EQ(*abstract_free_vars_located<L>(*opened, 0, names), *a);
}

TEST(DeepTrees, InternalErrorsRaisedOnTheLargeStackReachTheCaller) {
  const Ref deep = chain(bvar(0, 3), fvar("x"), 5000);
  const std::vector<Ref> args = {fvar("y")};
  EXPECT_THROW(instantiate_bound_vars<L>(*deep, 0, args), support::InternalError);
}

TEST(DeepTrees, AbsurdDepthIsAnInternalErrorNotACrash) {
  const Ref deep = chain(bvar(0, 0), fvar("x"), 450000);
  EXPECT_THROW((void)hash_value(deep->inner), support::InternalError);
  // The thread's own stack is usable again afterwards.
  EXPECT_EQ(*add(fvar("a"), fvar("b")), *add(fvar("a"), fvar("b")));
}

}  // namespace
}  // namespace bq::ast
