// Cells held by several parents: the walks that take them once (free names, expanded size,
// closing binders) cost what the distinct cells cost and give what the written-out tree would.
#include <gtest/gtest.h>

#include <string>

#include "ast/binders.h"
#include "ast/expanded_size.h"
#include "ast/free_var_occurrences.h"
#include "ast/tree_fixtures.h"

namespace bq::ast::testing {
namespace {

Ref doubled(Ref leaf, int rounds) {
  for (int i = 0; i < rounds; ++i) leaf = add(leaf, leaf);
  return leaf;
}

std::string names_once(const Ref& expr) {
  std::string out;
  FreeVarOccurrences<L> walk(expr->inner, SharedCells::Once);
  while (const auto* var = walk.next()) out += std::string(var->name.text()) + " ";
  return out;
}

TEST(SharedCells, FreeNamesOnceKeepTheOrderOfFirstOccurrences) {
  const Ref shared = add(fvar("b"), fvar("a"));
  // (b + a) + c + (b + a) + d, the pair one cell: each name where it first occurs.
  const Ref expr = add(add(add(shared, fvar("c")), shared), fvar("d"));
  EXPECT_EQ(names_once(expr), "b a c d ");
  EXPECT_EQ(free_var_names(expr->inner).size(), 6u);  // every occurrence, by default
  EXPECT_EQ(names_once(doubled(fvar("x"), 200)), "x ");
}

TEST(SharedCells, ExpandedSizeCountsSharedCellsPerUse) {
  const ExpandedSize small = expanded_size<L>(doubled(fvar("x"), 10), 1u << 20);
  EXPECT_EQ(small.cells, 11u);
  EXPECT_EQ(small.expanded, (1u << 11) - 1);
  // Stopped as soon as the count passes the limit, whatever the tree stands for.
  const ExpandedSize huge = expanded_size<L>(doubled(fvar("x"), 200), 1000);
  EXPECT_EQ(huge.expanded, 1001u);
  EXPECT_LE(huge.cells, 201u);
  EXPECT_TRUE(expands_far_beyond_its_cells<L>(doubled(fvar("x"), 40)));
  EXPECT_FALSE(expands_far_beyond_its_cells<L>(doubled(fvar("x"), 19)));  // 2^20 - 1 nodes
  // A tree that shares nothing never is, however large.
  Ref chain = fvar("x");
  for (int i = 0; i < (1 << 19); ++i) chain = add(chain, int_lit(i));  // 2^20 + 1 nodes
  EXPECT_FALSE(expands_far_beyond_its_cells<L>(chain));
}

TEST(SharedCells, ACompactSumMeasuresAsTheTreeItStandsFor) {
  const Ref chain = term_chain(fvar("b"));
  ASSERT_NE(chain->inner.get_if<E::TermSum>(), nullptr);
  EXPECT_EQ(expanded_size<L>(chain, 10).expanded, 11u);  // past the limit like any tree
  // Its base shared 40 times over is far beyond its cells; the sum alone never is.
  EXPECT_TRUE(expands_far_beyond_its_cells<L>(term_chain(doubled(fvar("x"), 40))));
  EXPECT_FALSE(expands_far_beyond_its_cells<L>(chain));
}

TEST(SharedCells, ClosingABinderKeepsTheSharing) {
  const Ref body = doubled(fvar("i"), 60);
  const Ref closed =
      abstract_free_vars_located<L>(*body, 0, std::vector<support::Symbol>{sym("i")});
  const auto& top = std::get<E::OverloadedBinaryNumeric>(closed->inner.node);
  EXPECT_TRUE(top.lhs.same_cell(top.rhs));
  Ref bottom = closed;
  while (const auto* sum = bottom->inner.get_if<E::OverloadedBinaryNumeric>()) bottom = sum->lhs;
  EXPECT_EQ(std::get<E::BVar>(bottom->inner.node).index.var_offset, 0u);
}

}  // namespace
}  // namespace bq::ast::testing
