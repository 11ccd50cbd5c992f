// Trees far deeper than the ordinary stack: inference and checking succeed or fail with one
// frame per step, and leave the environment as they found it.
#include <gtest/gtest.h>

#include "deep_levels.h"
#include "latex_trees.h"

namespace bq::typing {
namespace {

using namespace testing_latex;

// Nested list checks take several frames a level: 10^4 levels, or the sanitizer's depth.
constexpr int kDepth = testing_depth::kDeepLevels;
constexpr int kListDepth = testing_depth::kFullLargeStack ? 10000 : testing_depth::kDeepLevels;

TEST(DeepInferenceTest, NestedAppliedLambdas) {
  LRef expr = lit(1);
  for (int i = 0; i < kDepth; ++i) expr = app(lam(pvar(0, "x"), expr), lit(2));
  TypingEnv env;
  EXPECT_EQ(type_of(infer_type(env, expr)), "binary");
  EXPECT_TRUE(env.types.empty());
  EXPECT_TRUE(env.open_binders.empty());
}

TEST(DeepInferenceTest, UnboundNameAtTheBottomOfAChain) {
  LRef expr = var("u");
  for (int i = 0; i < kDepth; ++i) expr = tuple({expr, lit(1)});
  TypingEnv env;
  const auto result = infer_type(env, expr);
  ASSERT_NE(failure_of(result), nullptr);
  // Two Infer frames per level, the name's included.
  EXPECT_EQ(failure_of(result)->call_stack.items.size(), 2u * (kDepth + 1));
}

TEST(DeepInferenceTest, CheckingADeepList) {
  LRef expr = lit(1);
  Type expected = static_natural();
  for (int i = 0; i < kListDepth; ++i) {
    expr = list({expr});
    expected = Type::Tensor{
        make_tensor_spec({DimSpec::inferred_from_data()}, unlocated(std::move(expected)))};
  }
  TypingEnv env;
  EXPECT_EQ(failure_of(check_type(env, expr, unlocated(expected))), nullptr);
}

TEST(DeepInferenceTest, LambdaNestedDeeplyFailsInsideItsBody) {
  // lambda x: (lambda x: ... (lambda x: x(1))(2) ...)(2), applied: the innermost body applies
  // a natural. The failure is reported with the frames of every level.
  LRef expr = app(bvar(0), lit(1));
  for (int i = 0; i < 300; ++i) expr = app(lam(pvar(0, "x"), expr), lit(2));
  TypingEnv env;
  const auto result = infer_type(env, expr);
  ASSERT_NE(failure_of(result), nullptr);
  EXPECT_EQ(
      diagnostics::type_error_message(*failure_of(result)->error),
      "Expected a function, but got an expression of type `natural` applied to argument(s) of "
      "type `binary`.\n\nPossible fix: pass a function (e.g. a lambda), or remove the extra "
      "argument(s).");
  EXPECT_TRUE(env.open_binders.empty());
}

}  // namespace
}  // namespace bq::typing
