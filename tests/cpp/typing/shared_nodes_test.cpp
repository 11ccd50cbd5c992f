// A sub-expression several parents hold is typed once per scope: 60 doublings type in an
// instant and the typed tree shares its cells as the input did; a node shared by two binders is
// typed under each binder's own variable types.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "latex_trees.h"
#include "typed_trees.h"
#include "typing/inference/shared_nodes.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;

LRef add(LRef lhs, LRef rhs) {
  return e(L::OverloadedBinaryNumeric{
      ast::located(ast::BinaryNumericOp::Add), std::move(lhs), std::move(rhs), {}});
}

LRef doubled(LRef leaf, int rounds) {
  for (int i = 0; i < rounds; ++i) leaf = add(leaf, leaf);
  return leaf;
}

TEST(SharedNodesTest, SixtyDoublingsTypeOnceAndStayShared) {
  TypingEnv env;
  declare_naturals(env, {"x"});
  const auto result = infer_type(env, doubled(var("x"), 60));
  ASSERT_EQ(failure_of(result), nullptr) << message_of(result);
  const ExprRef& typed = std::get<ExprRef>(result);
  const auto& top = std::get<Expr::OverloadedBinaryNumeric>(typed->inner.node);
  EXPECT_TRUE(top.lhs.same_cell(top.rhs));
  EXPECT_EQ(type_of(result), "natural");
  EXPECT_EQ(env.shared_nodes, nullptr);  // the memo lives as long as the typing call
}

TEST(SharedNodesTest, ANodeSharedByTwoBindersIsTypedUnderEach) {
  // One cell `x + x` (x bound by the enclosing lambda) is the body of two lambdas, one applied
  // to a natural and one to a float: each application takes its own argument's type.
  const LRef body = add(bvar(0), bvar(0));
  const LRef on_natural = app(lam(pvar(0, "x"), body), lit(2));
  const LRef on_float = app(lam(pvar(0, "x"), body), flt(2.5));
  TypingEnv env;
  EXPECT_EQ(type_of(infer_type(env, tuple({on_natural, on_float}))), "Tuple[natural, float]");
  EXPECT_EQ(type_of(infer_type(env, tuple({on_float, on_natural}))), "Tuple[float, natural]");
}

// Forgetting a node keeps every other one findable, wherever the forgotten one lay in a run of
// keys that collided, and finds nothing for it again: a node made later at its address must not
// be taken for it. Keys under a binder are kept and counted apart.
TEST(SharedNodesTest, AForgottenNodeLeavesTheOthersFindable) {
  const ExprRef typed = testing::int_lit(1);
  SharedNodeMemo memo;
  constexpr std::size_t kNodes = 3000;
  std::vector<char> nodes(kNodes);  // distinct addresses, close together: runs collide
  for (std::size_t k = 0; k < kNodes; ++k) memo.keep({&nodes[k], 0}, typed);
  memo.keep({&nodes[0], 7}, typed);
  EXPECT_TRUE(memo.keeps_bound());
  std::vector<bool> forgotten(kNodes, false);
  for (std::size_t step = 0; step < kNodes; ++step) {
    const std::size_t k = step * 7919 % kNodes;  // in an order unlike the keeping
    if (k % 3 == 0) continue;
    memo.forget(&nodes[k]);
    forgotten[k] = true;
  }
  for (std::size_t k = 0; k < kNodes; ++k)
    EXPECT_EQ(memo.find({&nodes[k], 0}) == nullptr, forgotten[k]) << k;
  EXPECT_NE(memo.find({&nodes[0], 7}), nullptr);
  memo.forget(&nodes[1]);  // forgotten already: nothing changes
  EXPECT_EQ(memo.find({&nodes[1], 0}), nullptr);
  EXPECT_NE(memo.find({&nodes[3], 0}), nullptr);
}

// The memo passes over a node none of whose kind of address it kept without a probe, but finds
// every node it keeps, one or hundreds, spread over every bit of the address it looks at or
// sharing one with a node it never kept; once emptied it finds none, and keeps again.
TEST(SharedNodesTest, EveryKeptNodeIsFoundAndNoOther) {
  const ExprRef typed = testing::int_lit(1);
  std::vector<std::byte> room(16 * 64 * 8);  // nodes 16 bytes apart: every bit taken in turn
  const auto node = [&](std::size_t k) -> const void* { return &room[16 * k]; };
  for (const std::size_t kept :
       {std::size_t{1}, std::size_t{2}, std::size_t{63}, std::size_t{200}}) {
    SharedNodeMemo memo;
    for (int round = 0; round < 2; ++round) {
      // Every third node kept: the others share their bit with a kept one when `kept` is large.
      for (std::size_t k = 0; k < kept; ++k) memo.keep({node(3 * k), 0}, typed);
      for (std::size_t k = 0; k < 3 * kept + 64; ++k)
        EXPECT_EQ(memo.find({node(k), 0}) != nullptr, k % 3 == 0 && k < 3 * kept)
            << kept << " " << k;
      EXPECT_EQ(memo.find({node(0), 5}), nullptr);  // the same node under a binder: not kept
      memo.clear_polling();
      for (std::size_t k = 0; k < 3 * kept; ++k) EXPECT_EQ(memo.find({node(k), 0}), nullptr);
    }
  }
}

// A typing that lets its input go meets a node other parents still hold: the memo holds it, so
// that they find its typing when they hold it alone, and lets it go with its typing once the last
// of them does. The holds move with their keys as the table grows and as forgotten keys' runs
// close up. A node the memo keeps no typing for is not held.
TEST(SharedNodesTest, ANodeLetGoWhileSharedIsHeldUntilItsLastParent) {
  const ExprRef typed = testing::int_lit(1);
  SharedNodeMemo memo;
  constexpr std::size_t kNodes = 200;
  std::vector<LRef> nodes;
  std::vector<LRef> parents;  // the other holder of each node
  for (std::size_t k = 0; k < kNodes; ++k) {
    nodes.push_back(lit(static_cast<std::int64_t>(k)));
    parents.push_back(nodes.back());
    if (k % 4 != 3) memo.keep({nodes.back().get(), 0}, typed);
  }
  for (std::size_t k = 0; k < kNodes; ++k) EXPECT_FALSE(memo.let_go(nodes[k])) << k;
  for (std::size_t k = 0; k < kNodes; ++k)
    EXPECT_EQ(nodes[k].shared().use_count(), k % 4 != 3 ? 3 : 2) << k;
  for (std::size_t k = 0; k < kNodes; k += 2) memo.forget(nodes[k].get());  // runs close up
  std::vector<LRef> more;
  for (std::size_t k = 0; k < 4 * kNodes; ++k) {  // the table grows
    more.push_back(lit(0));
    memo.keep({more.back().get(), 0}, typed);
  }
  for (std::size_t k = 0; k < kNodes; ++k) {
    const long held = k % 2 == 1 && k % 4 != 3 ? 1 : 0;
    EXPECT_EQ(nodes[k].shared().use_count(), 2 + held) << k;
    EXPECT_EQ(memo.find({nodes[k].get(), 0}) != nullptr, held == 1) << k;
    EXPECT_FALSE(memo.let_go(nodes[k])) << k;  // held again: counted once
    EXPECT_EQ(nodes[k].shared().use_count(), 2 + held) << k;
    parents[k] = lit(0);
    EXPECT_TRUE(memo.let_go(nodes[k])) << k;
    EXPECT_EQ(nodes[k].shared().use_count(), 1) << k;
    EXPECT_EQ(memo.find({nodes[k].get(), 0}), nullptr) << k;
  }
  for (const LRef& node : more) EXPECT_NE(memo.find({node.get(), 0}), nullptr);
}

}  // namespace
}  // namespace bq::typing
