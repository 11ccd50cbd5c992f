/*
 * Covers the tree type behind nested lists, in which a node is either one element or a list of
 * further nodes. The tests measure its depth, build it from rectangular arrays, hash it and write
 * it as JSON. Hashing and JSON both walk the tree and leave the elements to a callback, so the
 * tests supply the integer handling.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container_test_helpers.h"
#include "containers/byte_hasher.h"
#include "containers/json_text.h"
#include "containers/nested_vec.h"
#include "support/debug_writer.h"
#include "support/ndarray.h"

namespace bq::containers {
namespace {

using testing::int_rows;
using testing::leaf;
using testing::nested_rows;
using testing::NV;

// An empty list beside other items does not force a deeper level: [1, []] has depth 1. In [1, [2]]
// the leaves sit at depths 1 and 2, so there is no single answer and the result is empty. When
// there are no leaves, the nesting of the lists counts, giving 2 for [[], []].
TEST(NestedVec, Depth) {
  using O = std::optional<std::uint64_t>;
  struct Case {
    NV tree;
    O depth;
  };
  const std::vector<Case> cases{
      {leaf(1), 0},
      {nested_rows({}), 1},
      {nested_rows({nested_rows({}), nested_rows({})}), 2},
      {nested_rows({leaf(1), nested_rows({})}), 1},
      {nested_rows({leaf(1), nested_rows({leaf(2)})}), std::nullopt},
      {int_rows({{1}, {}, {2, 3}}), 2},
      {nested_rows({int_rows({{1}}), int_rows({})}), 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nested_vec_depth(c.tree), c.depth) << support::debug_string(c.tree);
}

TEST(NestedVec, FromArrays) {
  EXPECT_EQ(nested_vec_from_array(support::NdArray<int>::scalar(7)), leaf(7));
  EXPECT_EQ(support::debug_string(
                nested_vec_from_array(*support::NdArray<int>::from_shape_vec({2, 0}, {}))),
            "[[], []]");
  // With a first axis of length 0 there are no rows to hold the second length, so the 3 is lost,
  // whereas shape {2, 0} above keeps its two empty rows.
  EXPECT_EQ(nested_vec_from_array(*support::NdArray<int>::from_shape_vec({0, 3}, {})),
            nested_rows({}));
  const auto a = *support::NdArray<int>::from_shape_vec({2, 3}, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(nested_vec_from_array(a), int_rows({{1, 2, 3}, {4, 5, 6}}));
  // logical order of a transposed view
  EXPECT_EQ(nested_vec_from_array(a.transposed()), int_rows({{1, 4}, {2, 5}, {3, 6}}));
}

std::uint64_t hash_of(const NV& tree) {
  ByteHasher h;
  hash_nested_vec(tree, h,
                  [](ByteHasher& h, int v) { h.write_u64(static_cast<std::uint64_t>(v)); });
  return h.finish();
}

TEST(NestedVec, HashFeedsVariantCountsAndElements) {
  // A list feeds 1 and then its row count, a leaf feeds 0 and then its value. This exact sequence
  // is what the hash has to reproduce, so changing the order or width of the writes changes the
  // result.
  ByteHasher empty_rows;
  empty_rows.write_u64(1);
  empty_rows.write_u64(0);
  EXPECT_EQ(hash_of(nested_rows({})), empty_rows.finish());
  ByteHasher element;
  element.write_u64(0);
  element.write_u64(5);
  EXPECT_EQ(hash_of(leaf(5)), element.finish());
  // Both trees hold the leaves 1, 2, 3 in the same order; only the row counts, 2 and 1 against 1
  // and 2, tell them apart.
  EXPECT_NE(hash_of(int_rows({{1, 2}, {3}})), hash_of(int_rows({{1}, {2, 3}})));
  EXPECT_EQ(hash_of(int_rows({{1, 2}, {3}})), hash_of(int_rows({{1, 2}, {3}})));
}

TEST(NestedVec, JsonForm) {
  std::string out;
  const auto write_int = [](std::string& out, int v) {
    write_json_integer(out, v);
    return true;
  };
  // Leaves and lists may be mixed at one level, and the writer puts each out as it stands. The
  // callback returns true to report that its element was written.
  ASSERT_TRUE(write_json_nested_vec(out, nested_rows({leaf(1), nested_rows({})}), write_int));
  EXPECT_EQ(out, "[1,[]]");
}

}  // namespace
}  // namespace bq::containers
