// Trees far deeper than the ordinary stack: inference and checking succeed or fail with one
// frame per step, and leave the environment as they found it.
#include <gtest/gtest.h>

#include "deep_levels.h"
#include "latex_trees.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/typing_env.h"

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

LRef plus(LRef lhs, LRef rhs) {
  return e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add),
                                                 std::move(lhs), std::move(rhs)));
}

// 0 + 1 + 1 + ... written in a loop: the chain of `terms` additions, each level kept (level 0
// is the leaf), with `u` (unbound) instead of 1 at `failing` (none: 0).
std::vector<LRef> sum_chain(int terms, int failing = 0) {
  std::vector<LRef> levels{lit(0)};
  for (int j = 1; j <= terms; ++j)
    levels.push_back(plus(levels.back(), j == failing ? var("u") : lit(1)));
  return levels;
}

// A sum written in a loop nests a level per term; its left spine is typed in a loop (with the
// sanitizer's small stack, recursing would run out of it).
TEST(DeepInferenceTest, ALongSum) {
  const std::vector<LRef> levels = sum_chain(3 * kDepth);
  TypingEnv env;
  EXPECT_EQ(type_of(infer_type(env, levels.back())), "natural");
  EXPECT_EQ(type_of(check_type(env, levels.back(), unlocated(static_natural()))), "natural");
}

// A failing term gets the frames the recursion gives: its own two, then two for each sum from
// the one it ends up to the whole chain, in that order.
TEST(DeepInferenceTest, AFailingTermOfALongSumHasTheFramesOfEverySumAboveIt) {
  for (const auto& [terms, failing] :
       {std::pair{4, 2}, std::pair{4, 4}, std::pair{4, 1}, std::pair{kDepth, kDepth / 3}}) {
    SCOPED_TRACE(std::to_string(terms) + " terms, failing at " + std::to_string(failing));
    const std::vector<LRef> levels = sum_chain(terms, failing);
    TypingEnv env;
    const auto result = infer_type(env, levels.back());
    ASSERT_NE(failure_of(result), nullptr);
    const auto& items = failure_of(result)->call_stack.items;
    ASSERT_EQ(items.size(), 2u * static_cast<std::size_t>(terms - failing + 2));
    const auto names = [&](std::size_t k, const LRef& expr) {
      const auto* frame = std::get_if<diagnostics::TypingFrame::Infer>(&items[k].value);
      return frame != nullptr && frame->expression.get() == expr.get();
    };
    for (std::size_t k = 2; k < items.size(); ++k) {
      const std::size_t level = static_cast<std::size_t>(failing) + (k - 2) / 2;
      ASSERT_TRUE(names(k, levels[level])) << "frame " << k;
    }
    EXPECT_TRUE(env.types.empty());
  }
}

}  // namespace
}  // namespace bq::typing
