/*
 * Checks jagged arrays, nested lists whose rows may differ in length, stored as two producers: one
 * says what lies at a path, the other gives the element there. A path is a list of positions from
 * the root, and the structure answers it with a list and its length, a leaf, or absent. The tests
 * build arrays from nested vectors, values and rows, then look at them through shapes, leaf walks,
 * row views, equality and printed text. Printing goes through a materialised copy, so the
 * structure is consulted before an element is read. Transforms change the elements and must leave
 * the structure alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container_test_helpers.h"
#include "containers/delayed_jagged.h"
#include "containers/jagged_transforms.h"
#include "containers/jagged_whole.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"

namespace bq::containers {
namespace {

using testing::int_rows;
using testing::jagged;
using testing::jagged2;
using testing::leaf;
using testing::nested_rows;
using L = LengthAnswer;

// Gives the nested data as text without the depth; tests that need the depth compare the whole
// materialised array instead.
std::string text(const DelayedJaggedArray<int>& a) {
  return support::debug_string(materialize_jagged(a).data);
}

// The shape has one entry per level: the common length, or an empty optional where lists of that
// level differ. [[1, 2], [3]] has two rows of lengths 2 and 1, so it gives 2 and then empty.
TEST(DelayedJagged, Shapes) {
  using O = std::optional<std::uint64_t>;
  struct Case {
    NestedVec<int> tree;
    std::uint64_t dim;
    LevelLengths expected;
  };
  std::vector<Case> cases;
  cases.push_back({int_rows({{1, 2}, {3, 4}}), 2, {2, 2}});
  cases.push_back({int_rows({{1, 2}, {3}}), 2, {2, O{}}});
  // The rows have lengths 1 and 0, so level 1 has no common length, and level 2 still reports the
  // 2 of its only list. In the next case the empty row comes first, and the answer ends after two
  // levels.
  cases.push_back({nested_rows({int_rows({{1, 2}}), nested_rows({})}), 3, {2, O{}, 2}});
  cases.push_back({nested_rows({nested_rows({}), int_rows({{1}})}), 3, {2, O{}}});
  cases.push_back({nested_rows({}), 1, {0}});
  // A single leaf has depth 0 and no list to measure, so its shape has no entries.
  cases.push_back({leaf(5), 0, {}});
  for (const Case& c : cases)
    EXPECT_EQ(delayed_jagged_shape(jagged(c.tree, c.dim)), c.expected)
        << support::debug_string(c.tree);
  EXPECT_EQ(delayed_jagged_shape(empty_jagged<int>()), LevelLengths{0});
}

TEST(DelayedJagged, BuildersAnswerTheirStructure) {
  const auto empty = empty_jagged<int>();
  EXPECT_EQ(empty.depth(), 1u);
  // The empty path asks about the root, which is a list of length 0 here. Position 0 below it is
  // absent, not an error.
  EXPECT_EQ(empty.node_at({}), L::list(0));
  const std::uint64_t zero[] = {0};
  EXPECT_EQ(empty.node_at(zero), L::absent());

  const auto values = jagged_from_values(std::vector<int>{1, 2, 3});
  // These paths fail in different ways: [3] is one past the end, and [0, 0] goes on below a leaf.
  // Both are absent; only [2] ends on a leaf and may be read.
  const std::uint64_t p3[] = {3}, p00[] = {0, 0}, p2[] = {2};
  EXPECT_EQ(values.node_at(p3), L::absent());
  EXPECT_EQ(values.node_at(p00), L::absent());
  EXPECT_EQ(values.node_at(p2), L::leaf());
  EXPECT_EQ(values.element_at(p2), 3);

  // Rows must share one depth. The error lists the depth of every row in order, 2, 2 and 3, and
  // not just the one that differs.
  auto mixed = jagged_from_rows<int>(
      {jagged2({{1}}), jagged2({{2}}), jagged(nested_rows({int_rows({{3}})}), 3)});
  ASSERT_FALSE(mixed.has_value());
  EXPECT_EQ(mixed.error().dims, (std::vector<std::uint64_t>{2, 2, 3}));
  EXPECT_EQ(jagged_from_rows<int>({})->node_at({}), L::list(0));
  // Stacking adds one level, so rows of depth 1 make an array of depth 2. The empty row keeps its
  // place as [].
  auto stacked = jagged_from_rows<int>({jagged_from_values(std::vector<int>{1, 2}),
                                        jagged_from_values(std::vector<int>{}),
                                        jagged_from_values(std::vector<int>{3})});
  ASSERT_TRUE(stacked.has_value());
  EXPECT_EQ(stacked->depth(), 2u);
  EXPECT_EQ(stacked->node_at(p3), L::absent());
  EXPECT_EQ(text(*stacked), "[[1, 2], [], [3]]");
  // built from rows and from a nested vector: equal
  EXPECT_TRUE(jagged_eq(*stacked, jagged2({{1, 2}, {}, {3}}), 0, testing::int_eq));

  // A nested-vector array never reaches below its depth.
  const auto shallow = jagged(int_rows({{1, 2}}), 1);
  EXPECT_EQ(shallow.node_at(p00), L::absent());
}

// Every leaf's path, as a LeafPaths walk gives them.
std::vector<std::vector<std::uint64_t>> leaf_paths(const DelayedJaggedArray<int>& a) {
  std::vector<std::vector<std::uint64_t>> out;
  LeafPaths paths(a.length_producer());
  while (const std::optional<PathView> path = paths.next())
    out.emplace_back(path->begin(), path->end());
  EXPECT_EQ(paths.next(), std::nullopt);  // an exhausted walk stays exhausted
  return out;
}

TEST(DelayedJagged, LeafPathsWalkDepthFirst) {
  using Paths = std::vector<std::vector<std::uint64_t>>;
  EXPECT_EQ(leaf_paths(jagged2({{1}, {2, 3}})), (Paths{{0, 0}, {1, 0}, {1, 1}}));
  // Empty rows at the start, in the middle and at the end produce no path, but they still count as
  // positions, so the rows found are 1 and 3.
  EXPECT_EQ(leaf_paths(jagged2({{}, {1}, {}, {2, 3}, {}})), (Paths{{1, 0}, {3, 0}, {3, 1}}));
  EXPECT_EQ(leaf_paths(jagged2({{}, {}})), Paths{});
  EXPECT_EQ(leaf_paths(empty_jagged<int>()), Paths{});
  EXPECT_EQ(leaf_paths(
                jagged(nested_rows({int_rows({{1}, {}}), nested_rows({}), int_rows({{2, 3}})}), 3)),
            (Paths{{0, 0, 0}, {2, 0, 0}, {2, 0, 1}}));
  // A leaf root is the one empty path; a path the structure calls absent is passed over.
  EXPECT_EQ(leaf_paths(jagged(leaf(5), 0)), Paths{{}});
  // The root claims three children while child 1 is reported absent. The walk must ask about each
  // child instead of trusting the length of the list.
  const auto gap = DelayedJaggedArray<int>(
      value_producer<int>([](PathView) { return 0; }), length_producer([](PathView path) {
        if (path.empty()) return L::list(3);
        return path.size() == 1 && path[0] != 1 ? L::leaf() : L::absent();
      }),
      1);
  EXPECT_EQ(leaf_paths(gap), (Paths{{0}, {2}}));
  // Through a subscript row view.
  EXPECT_EQ(leaf_paths(*jagged2({{1}, {2, 3}}).row_at(1)), (Paths{{0}, {1}}));
}

// Asking for a row that does not exist, or for a row of a leaf, gives an empty result. Each row
// taken lowers the depth by one, and at depth 0 the element can be read as a scalar.
TEST(DelayedJagged, RowsAndScalars) {
  const auto a = jagged2({{1, 2}, {3}});
  EXPECT_FALSE(a.row_at(2).has_value());
  EXPECT_FALSE(jagged(leaf(1), 0).row_at(0).has_value());
  const auto row = a.row_at(0);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->depth(), 1u);
  const auto cell = row->row_at(1);
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(cell->into_scalar(), 2);
  EXPECT_EQ(row->into_scalar(), std::nullopt);
  // rows of rows read the root producers through one prefix
  ASSERT_NE(cell->value_producer()->prefix(), nullptr);
  // Both positions, 0 and 1, sit in a single prefix. Nesting one prefix inside another would add a
  // step to each read for every row taken.
  EXPECT_EQ(cell->value_producer()->prefix()->prefix.size(), 2u);
}

TEST(DelayedJagged, MaterialisationEqualityAndDebugText) {
  EXPECT_EQ(text(jagged2({{1, 2}, {3}})), "[[1, 2], [3]]");
  EXPECT_EQ(support::debug_string(materialize_jagged(empty_jagged<int>())),
            "JaggedArray { data: [], dim: 1 }");
  EXPECT_EQ(support::debug_string(jagged2({{1}, {2, 3}})),
            "JaggedArray { data: [[1], [2, 3]], dim: 2 }");
  EXPECT_EQ(support::debug_string_alternate(jagged(leaf(4), 0)),
            "JaggedArray {\n    data: 4,\n    dim: 0,\n}");
  // The structure calls even the root absent, so there is nothing to turn into a nested vector and
  // the conversion throws.
  const auto absent_root =
      DelayedJaggedArray<int>(value_producer<int>([](PathView) { return 0; }),
                              length_producer([](PathView) { return L::absent(); }), 0);
  try {
    (void)delayed_jagged_to_nested_vec(absent_root);
    FAIL();
  } catch (const support::InternalError& e) {
    EXPECT_STREQ(e.what(), "Cannot convert an empty DelayedJaggedArray to NestedVec");
  }

  struct Case {
    DelayedJaggedArray<int> a, b;
    bool equal;
  };
  // The first pair would both print as [], but their depths differ, which is enough to make them
  // unequal. Two absent roots are equal, while an absent root and a leaf are not, although the
  // depth is 0 on both sides.
  const std::vector<Case> cases{
      {jagged(nested_rows({}), 1), jagged(nested_rows({}), 2), false},
      {jagged2({{1, 2}, {3}}), jagged2({{1, 2}, {4}}), false},
      {jagged2({{1, 2}, {3}}), jagged2({{1, 2}, {3}, {}}), false},
      {jagged2({{1, 2}, {3}}), jagged2({{1, 2}, {3}}), true},
      {absent_root, absent_root, true},
      {absent_root, jagged(leaf(1), 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(jagged_eq(c.a, c.b, 0, testing::int_eq), c.equal);

  // A leaf has no rows to expose, so there is no array of rows. An empty list does have one, of
  // length 0.
  EXPECT_FALSE(rows_array(jagged(leaf(1), 0)).has_value());
  EXPECT_EQ(rows_array(empty_jagged<int>())->shape(), Dims{0});
}

TEST(DelayedJagged, TransformsKeepTheStructure) {
  const auto a = jagged2({{1, 2}, {3}});
  EXPECT_EQ(text(map_elements(a, [](int v) { return v * 10; })), "[[10, 20], [30]]");
  const auto paired = with_paths(a);
  const std::uint64_t p10[] = {1, 0};
  EXPECT_EQ(paired.element_at(p10).first, (IndexPath{1, 0}));
  EXPECT_EQ(paired.element_at(p10).second, 3);
  // Only the structure and the depth are needed here, since each element is its own path and the
  // original values are not read.
  const auto paths = paths_as_elements(a.length_producer(), a.depth());
  EXPECT_EQ(paths.element_at(p10), (IndexPath{1, 0}));
  // Row 1 is [3], so position 1 in it is one past the end, and the paths array must report it
  // absent as the source does.
  const std::uint64_t p12[] = {1, 1};
  EXPECT_EQ(paths.node_at(p12), L::absent());
  EXPECT_EQ(paths.node_at({}), L::list(2));
}

}  // namespace
}  // namespace bq::containers
