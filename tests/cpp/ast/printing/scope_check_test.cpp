// Whether every bound variable refers to an enclosing lambda and an existing position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/printing/display.h"
#include "ast/printing/scope_check.h"
#include "ast/printing/trees.h"
#include "ast/deep_levels.h"

namespace bq::ast {
namespace {

using T = trees::Trees<LatexPhase>;
using BN = BinaryNumericOp;

// The widths give the number of positions of each lambda taken to enclose e, innermost first. The
// default empty list means that e stands alone, so a bound variable outside its own lambdas is out
// of scope.
bool in_scope(const ExprRef<LatexPhase>& e, std::vector<std::uint64_t> widths = {}) {
  return bound_vars_in_scope(e->inner, std::span<const std::uint64_t>(widths));
}

// A variable is in scope when its binder index is below the number of enclosing lambdas and its
// offset is below the width of the lambda it reaches.
TEST(ScopeCheck, Table) {
  const auto pair = T::ptuple({T::pvar(0, "i"), T::pvar(1, "j")});
  const auto x = T::fv("x");
  const auto real = T::scalar(ScalarKind::Float);
  struct Case {
    const char* what;
    ExprRef<LatexPhase> expr;
    bool expected;
  };
  // Most of the later false rows place a single unbound variable in one particular child, such as
  // a slice's step or a roll's offset. A walk that skipped that child would return true and fail
  // the row. Types are the exception: variables inside annotations and type hints do not count.
  const Case cases[] = {
      {"closed", T::bin(BN::Add, x, T::i(1)), true},
      {"identity", T::lam("i", T::bv(0, 0)), true},
      {"no binder", T::bv(0, 0), false},
      {"second of a pair", T::lam(pair, T::bv(0, 1)), true},
      {"past a pair", T::lam(pair, T::bv(0, 2)), false},
      {"free-variable pattern", T::lam(T::pfree("y"), T::bv(0, 0)), false},
      {"outer binder", T::lam("a", T::lam("b", T::bv(1, 0))), true},
      {"past the outer binder", T::lam("a", T::lam("b", T::bv(2, 0))), false},
      {"inner width applies to index 0", T::lam(pair, T::lam("b", T::bv(0, 1))), false},
      {"outer width applies to index 1", T::lam(pair, T::lam("b", T::bv(1, 1))), true},
      {"only inside a type annotation",
       T::sig(x, T::tensor({DimSpec<LatexPhase>::of(T::range_nat(T::bv(4, 0)))}, real)), true},
      {"only inside a lambda's type hint",
       T::lam(T::pvar(0, "i"), T::bv(0, 0), T::element_of(T::bv(3, 0))), true},
      {"deep in a method chain", T::rows(T::indices(T::enumerate(T::unique(T::bv(0, 0))))), false},
      {"last member of a tuple", T::tuple({x, x, T::bv(0, 0)}), false},
      {"dictionary value", T::dict({{x, T::bv(0, 0)}}), false},
      {"slice step", T::slice(std::nullopt, x, T::bv(0, 0)), false},
      {"range step", T::range_step(x, x, T::bv(0, 0)), false},
      {"shape of genarray", T::gen_array(x, {x, T::bv(0, 0)}), false},
      {"roll offset", T::roll(x, T::bv(0, 0), 1), false},
      {"filter predicate", T::filter(T::bv(0, 0), x), false},
      {"comparison", T::cmp(ComparisonOp::Lt, x, T::bv(0, 0)), false},
      {"subscript index", T::sub(x, {x, T::bv(0, 0)}), false},
      {"gendict key set", T::gen_dict(T::bv(0, 0), x), false},
      {"empty containers", T::tuple({T::list({}), T::dict({}), T::gen_array(x, {})}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(in_scope(c.expr), c.expected) << c.what;
}

// Reversing the list shows its order: binder 1 with offset 2 fits width 3 in {1, 3} but not width
// 1 in {3, 1}.
TEST(ScopeCheck, EnclosingWidthsInnermostFirst) {
  EXPECT_TRUE(in_scope(T::bv(0, 1), {2}));
  EXPECT_FALSE(in_scope(T::bv(0, 2), {2}));
  EXPECT_TRUE(in_scope(T::bv(1, 2), {1, 3}));
  EXPECT_FALSE(in_scope(T::bv(1, 2), {3, 1}));
}

// A chain built in a loop is far deeper than the ordinary stack allows a naive recursion.
TEST(DeepTrees, PrintAndCheckLongChains) {
  constexpr int kDepth = testing::kManyLevels;
  auto sum = T::fv("x0");
  auto negations = T::bv(0, 0);
  // Starting at 1 gives kDepth - 1 operators on each chain, which the length check below relies
  // on.
  for (int i = 1; i < kDepth; ++i) {
    sum = T::bin(BN::Add, sum, T::fv("x"));
    negations = T::neg(negations);
  }
  const std::string text = display_expr(sum->inner);
  // For a depth of 4 this would be 2 + 3 * 4 = 14 characters.
  EXPECT_EQ(text.size(), std::string("x0").size() + (kDepth - 1) * std::string(" + x").size());
  EXPECT_TRUE(text.starts_with("x0 + x + x"));
  // The only variable lies at the bottom of the chain, so the walk must reach it to tell this case
  // from the next one.
  EXPECT_TRUE(in_scope(T::lam("i", negations)));
  EXPECT_FALSE(in_scope(negations));
  EXPECT_TRUE(in_scope(sum));
}

}  // namespace
}  // namespace bq::ast
