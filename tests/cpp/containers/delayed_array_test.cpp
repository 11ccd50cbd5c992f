/*
 * Exercises arrays that pair a shape with a producer, a callable that computes the element at an
 * index when it is asked for. The tests build small integer arrays, derive new ones by rolling,
 * taking, zipping, folding or flattening, then compare shape and elements with values worked out
 * by hand. Some arrays share a call counter with their producer, which shows how many elements an
 * operation really read. Shape disagreements come back as error values, while bad positions and
 * unreadable elements throw. A group of tests follows the set of open axes, which decides when
 * arrays without elements may still be combined.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "container_test_helpers.h"
#include "containers/array_axes.h"
#include "containers/array_builders.h"
#include "containers/array_reduce.h"
#include "containers/delayed_array.h"
#include "containers/jagged_whole.h"
#include "diagnostics/records/delayed_array_error.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"
#include "support/ordered_map.h"

namespace bq::containers {
namespace {

using testing::int_array;

// The counter is shared with the producer, so it shows which calls compute an element. One read
// inside the bounds and two outside leave it at 1.
TEST(DelayedArray, ElementAccessAndTraversal) {
  auto calls = std::make_shared<int>(0);
  const DelayedArray<int> a = int_array(Dims{2, 3}, {1, 2, 3, 4, 5, 6}, calls);
  EXPECT_EQ(a.len(), 6u);
  EXPECT_EQ(a.get(std::vector<std::size_t>{1, 2}), 6);
  EXPECT_EQ(a.get(std::vector<std::size_t>{1, 3}), std::nullopt);
  EXPECT_EQ(a.get(std::vector<std::size_t>{2, 0}), std::nullopt);
  EXPECT_EQ(*calls, 1);  // out-of-bounds reads never reach the producer
  EXPECT_EQ(a.to_vec(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // Only an array without axes converts to a scalar; this one has two, so the answer is empty. The
  // call is made on a copy, which leaves the const array usable.
  EXPECT_EQ(DelayedArray<int>(a).into_scalar(), std::nullopt);

  // With no axes the count is the empty product, 1, so the array holds one element, read at the
  // empty index.
  const DelayedArray<int> scalar = int_array(Dims{}, {7});
  EXPECT_EQ(scalar.len(), 1u);
  EXPECT_EQ(DelayedArray<int>(scalar).into_scalar(), 7);
  EXPECT_EQ(scalar.to_vec(), std::vector<int>{7});

  // One axis of length 0 makes the count 3 * 0 = 0, and the traversal must then finish without
  // calling the producer.
  auto empty_calls = std::make_shared<int>(0);
  const DelayedArray<int> empty = int_array(Dims{3, 0}, {}, empty_calls);
  EXPECT_EQ(empty.len(), 0u);
  EXPECT_TRUE(empty.to_vec().empty());
  EXPECT_EQ(*empty_calls, 0);

  // Counts never wrap: an empty axis anywhere makes the count 0, a huge one saturates, and
  // materialising what cannot be held fails as an allocation does.
  const std::size_t big = std::size_t{1} << 33;
  // 2^33 * 2^33 is 2^66, which wraps to 0 in 64 bits. A wrapped count would make the huge array
  // below look empty, so it has to saturate at the largest size instead, while a real 0 among the
  // lengths still wins.
  EXPECT_EQ(int_array(Dims{big, big, 0}, {}).len(), 0u);
  const auto huge = int_array(Dims{big, big}, {});
  EXPECT_EQ(huge.len(), ~std::size_t{0});
  EXPECT_THROW((void)huge.to_vec(), std::bad_alloc);

  // Pulling elements one at a time ends with an empty optional once both have been handed out.
  ArrayElements<int> pulled = into_elements(int_array(Dims{2}, {4, 5}));
  EXPECT_EQ(pulled.next(), 4);
  EXPECT_EQ(pulled.next(), 5);
  EXPECT_EQ(pulled.next(), std::nullopt);
}

// All the arrays here feed one counter. The first pair holds the same six values in the same order
// and differs in shape alone, so the answer must come without a single read.
TEST(DelayedArray, EqualityComparesShapesFirstAndStopsAtTheFirstDifference) {
  auto calls = std::make_shared<int>(0);
  const auto a = int_array(Dims{2, 3}, {1, 2, 3, 4, 5, 6}, calls);
  const auto b = int_array(Dims{3, 2}, {1, 2, 3, 4, 5, 6}, calls);
  EXPECT_FALSE(array_eq(a, b, 0, testing::int_eq));
  EXPECT_EQ(*calls, 0);
  // The second element differs (2 against 9), so the comparison reads two elements on each side
  // and stops, which is 4 calls on the shared counter.
  const auto c = int_array(Dims{2, 3}, {1, 9, 3, 4, 5, 6}, calls);
  EXPECT_FALSE(array_eq(a, c, 0, testing::int_eq));
  EXPECT_EQ(*calls, 4);  // [0, 0] and [0, 1] on each side
  // The full match needs every element compared. Two arrays of shape [0] have nothing to compare
  // and are equal by shape alone.
  EXPECT_TRUE(array_eq(a, int_array(Dims{2, 3}, {1, 2, 3, 4, 5, 6}), 0, testing::int_eq));
  EXPECT_TRUE(array_eq(int_array(Dims{0}, {}), int_array(Dims{0}, {}), 0, testing::int_eq));
}

TEST(DelayedArray, IndexedAndMapped) {
  const auto pairs = indexed(int_array(Dims{2}, {10, 20})).to_vec();
  ASSERT_EQ(pairs.size(), 2u);
  // The index is paired as a vector with one entry per axis, so a one-axis array gives [1] and not
  // a bare number.
  EXPECT_EQ(pairs[1].first, std::vector<std::size_t>{1});
  EXPECT_EQ(pairs[1].second, 20);
  EXPECT_EQ(map_array(int_array(Dims{2}, {1, 2}), [](int v) { return v * 3; }).to_vec(),
            (std::vector<int>{3, 6}));
  // An empty vector becomes one axis of length 0. It must not become a zero-axis array, which
  // would hold one element.
  EXPECT_EQ(from_vec(std::vector<int>{}).shape(), Dims{0});
}

// A roll by s puts base element (i - s) mod 3 at position i: with s = 1, position 0 reads (0 - 1)
// mod 3 = 2, which is 30. A shift of 4 leaves remainder 1 and gives the same result.
TEST(DelayedArrayAxes, RollTakeRemove) {
  const auto base = int_array(Dims{3}, {10, 20, 30});
  struct Roll {
    std::int64_t shift;
    std::vector<int> expected;
  };
  // The smallest 64-bit value has no positive counterpart, so a roll that negated the shift before
  // reducing it would overflow. Both extremes are in the table for that reason.
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // 2^63 = 2 (mod 3): -2^63 moves like +1 (i - (-2^63) = i + 2), 2^63 - 1 like 1.
  for (const Roll& c : std::vector<Roll>{{1, {30, 10, 20}},
                                         {-1, {20, 30, 10}},
                                         {4, {30, 10, 20}},
                                         {0, {10, 20, 30}},
                                         {max, {30, 10, 20}},
                                         {min, {30, 10, 20}}})
    EXPECT_EQ(roll(base, 0, c.shift).to_vec(), c.expected) << c.shift;
  // Axis 5 does not exist in a one-axis array, and rolling along it returns the elements
  // unchanged.
  EXPECT_EQ(roll(base, 5, 1).to_vec(), (std::vector<int>{10, 20, 30}));

  // The list of positions sets the new length and order, and a position may repeat: 2, 0, 2 reads
  // 30, 10, 30. An empty list leaves that axis at length 0 and keeps the others.
  const auto taken = take(base, 0, {2, 0, 2});
  EXPECT_EQ(taken.shape(), Dims{3});
  EXPECT_EQ(taken.to_vec(), (std::vector<int>{30, 10, 30}));
  EXPECT_EQ(take(int_array(Dims{3, 2}, {1, 2, 3, 4, 5, 6}), 0, {}).shape(), (Dims{0, 2}));
  // The positions are checked when take is called, before an element is read, so the bad one is
  // reported where it was given. Position 3 equals the length and is already one too far.
  try {
    (void)take(base, 0, {3});
    FAIL();
  } catch (const support::InternalError& e) {
    EXPECT_STREQ(e.what(), "Index 3 exceeds length 3");
  }

  // Index [1, 2] of the result reads [1, 0, 2] of the source: the dropped axis has length 1, so
  // its position is 0.
  const auto removed = remove_axis(int_array(Dims{2, 1, 3}, {1, 2, 3, 4, 5, 6}), 1);
  EXPECT_EQ(removed.shape(), (Dims{2, 3}));
  EXPECT_EQ(removed.at(std::vector<std::size_t>{1, 2}), 6);
  // Removing an axis the array does not have changes nothing. An axis of length 0 has no position
  // to read through, so removing it throws at the call.
  EXPECT_EQ(remove_axis(int_array(Dims{2, 3}, {1, 2, 3, 4, 5, 6}), 5).shape(), (Dims{2, 3}));
  EXPECT_THROW((void)remove_axis(int_array(Dims{2, 0}, {}), 1), support::InternalError);
}

// rows turns the first axis into an outer array whose elements are arrays over the remaining axes,
// and flatten does the reverse. Row [1] of the 2 by 3 array is therefore [4, 5, 6].
TEST(DelayedArrayAxes, RowsAndFlatten) {
  const auto r = rows(int_array(Dims{2, 3}, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r.shape(), Dims{2});
  const DelayedArray<int> second = r.at(std::vector<std::size_t>{1});
  EXPECT_EQ(second.shape(), Dims{3});
  EXPECT_EQ(second.to_vec(), (std::vector<int>{4, 5, 6}));
  // Rows of a one-axis array have no axes left, so each one is a scalar array and not an array of
  // length 1.
  const auto scalars = rows(int_array(Dims{4}, {1, 2, 3, 4}));
  EXPECT_EQ(scalars.at(std::vector<std::size_t>{2}).ndim(), 0u);
  EXPECT_EQ(DelayedArray<int>(scalars.at(std::vector<std::size_t>{2})).into_scalar(), 3);

  auto flat = flatten(from_vec(std::vector<DelayedArray<int>>{int_array(Dims{3}, {1, 2, 3}),
                                                              int_array(Dims{3}, {4, 5, 6})}));
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat->shape(), (Dims{2, 3}));
  EXPECT_EQ(flat->to_vec(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // rows then flatten gives the array back
  auto again = flatten(rows(int_array(Dims{2, 2}, {1, 2, 3, 4})));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->to_vec(), (std::vector<int>{1, 2, 3, 4}));

  // A zero-axis outer array yields the inner array.
  auto single =
      flatten(DelayedArray<DelayedArray<int>>(Dims{}, array_producer<DelayedArray<int>>([](Index) {
                                                return int_array(Dims{2}, {8, 9});
                                              })));
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->shape(), Dims{2});
  EXPECT_EQ(single->to_vec(), (std::vector<int>{8, 9}));

  // With no inner array to ask, the inner shape is unknown, so the result keeps the outer shape
  // [0]. It can be built and inspected; only reading an element throws.
  auto empty = flatten(from_vec(std::vector<DelayedArray<int>>{}));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->shape(), Dims{0});
  try {
    (void)empty->at(std::vector<std::size_t>{0});
    FAIL();
  } catch (const support::InternalError& e) {
    EXPECT_STREQ(e.what(), "Index out of bounds");
  }

  // Inner arrays of other shapes (shorter or longer) are refused, not read out of bounds.
  for (auto second_shape : {Dims{2}, Dims{4}}) {
    // The data is sized to the inner shape, so the shape difference against the first array is the
    // one thing that can be refused.
    std::vector<int> values(second_shape[0], 0);
    auto mismatch = flatten(from_vec(std::vector<DelayedArray<int>>{
        int_array(Dims{3}, {1, 2, 3}), int_array(second_shape, values)}));
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(diagnostics::delayed_array_error_code(mismatch.error()).number, 100u);
    // The error carries both shapes in order: that of the first inner array on the left, that of
    // the differing one on the right.
    const auto& m = std::get<diagnostics::DelayedArrayError::ShapeMismatch>(mismatch.error().value);
    EXPECT_EQ(m.lhs, std::vector<std::uint64_t>{3});
    EXPECT_EQ(m.rhs, std::vector<std::uint64_t>{second_shape[0]});
  }
}

int add(int a, int b) { return a + b; }

// The axes act as a set. Listing 0 twice folds it once, 7 is not an axis of this array and is
// ignored, and an empty list returns the array as it was. Over axis 0 the first output is 0 + 1 +
// 4 = 5.
TEST(DelayedArrayReduce, SumsOverAxes) {
  const auto a = int_array(Dims{2, 3}, {1, 2, 3, 4, 5, 6});
  struct Case {
    std::vector<std::size_t> axes;
    Dims shape;
    std::vector<int> expected;
  };
  for (const Case& c : std::vector<Case>{{{0}, Dims{3}, {5, 7, 9}},
                                         {{1}, Dims{2}, {6, 15}},
                                         {{1, 0}, Dims{}, {21}},
                                         {{0, 0}, Dims{3}, {5, 7, 9}},
                                         {{7}, Dims{2, 3}, {1, 2, 3, 4, 5, 6}},
                                         {{}, Dims{2, 3}, {1, 2, 3, 4, 5, 6}}}) {
    const auto sum = reduce_axes(a, c.axes, 0, add);
    EXPECT_EQ(sum.shape(), c.shape);
    EXPECT_EQ(sum.to_vec(), c.expected);
  }
  // Row-major fold order, accumulator on the left.
  const auto order =
      reduce_axes(map_array(a, [](int v) { return std::to_string(v); }), {1, 0}, std::string("s"),
                  [](std::string acc, std::string e) { return acc + e; });
  // The axes are given as {1, 0}, yet the elements arrive as 1 to 6. Folding in the listed order,
  // column by column, would give s142536, and addition alone could not show the difference.
  EXPECT_EQ(DelayedArray<std::string>(order).into_scalar(), "s123456");
  // Over an axis of length 0 every output is the start value.
  EXPECT_EQ(reduce_axes(int_array(Dims{0, 2}, {}), {0}, 1, add).to_vec(), (std::vector<int>{1, 1}));
  // The accumulator may have another type than the elements. Starting from an empty optional keeps
  // "nothing was folded" apart from any real minimum, so both outputs over the axis of length 0
  // stay empty.
  const auto none = fold_axes(int_array(Dims{2, 0}, {}), {1}, std::optional<int>{},
                              [](std::optional<int> acc, int e) {
                                return std::optional<int>(acc ? std::min(*acc, e) : e);
                              });
  EXPECT_EQ(none.to_vec(), (std::vector<std::optional<int>>{std::nullopt, std::nullopt}));
  // The first element of each column meets an empty accumulator and becomes the minimum itself;
  // later ones are compared with it. Column 0 goes from empty to 1 and stays there, as min(1, 4) =
  // 1.
  const auto mins = fold_axes(a, {0}, std::optional<int>{}, [](std::optional<int> acc, int e) {
    return std::optional<int>(acc ? std::min(*acc, e) : e);
  });
  EXPECT_EQ(mins.to_vec(), (std::vector<std::optional<int>>{1, 2, 3}));
}

TEST(DelayedArrayReduce, ZipWithNeedsEqualShapes) {
  auto sum = zip_with(int_array(Dims{2}, {1, 2}), int_array(Dims{2}, {10, 20}), add);
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ(sum->to_vec(), (std::vector<int>{11, 22}));
  auto scalars = zip_with(int_array(Dims{}, {2}), int_array(Dims{}, {3}), add);
  ASSERT_TRUE(scalars.has_value());
  EXPECT_EQ(scalars->to_vec(), std::vector<int>{5});
  auto pairs = zip(int_array(Dims{1}, {1}), int_array(Dims{1}, {2}));
  ASSERT_TRUE(pairs.has_value());
  EXPECT_EQ(pairs->to_vec()[0], std::make_pair(1, 2));

  // Both sides hold six elements, so the refusal must come from comparing the lengths axis by axis
  // and not from comparing counts.
  auto mismatch = zip_with(int_array(Dims{2, 3}, std::vector<int>(6)),
                           int_array(Dims{3, 2}, std::vector<int>(6)), add);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(diagnostics::delayed_array_error_message(mismatch.error()),
            "Array shape mismatch between `[2, 3]` and `[3, 2]`.\n\nBoth operands of an "
            "elementwise operation or comparison must have the same shape.");
  EXPECT_EQ(support::debug_string(mismatch.error()), "ShapeMismatch { lhs: [2, 3], rhs: [3, 2] }");
  // no broadcasting
  EXPECT_FALSE(zip_with(int_array(Dims{3}, std::vector<int>(3)),
                        int_array(Dims{1, 3}, std::vector<int>(3)), add)
                   .has_value());
}

namespace {

// Builds a set of open axes, meaning axes whose length 0 stands for a length the data could not
// tell.
OpenAxes open_at(std::initializer_list<std::size_t> axes) {
  OpenAxes open;
  for (std::size_t axis : axes) open.add(axis);
  return open;
}

// Builds an array of zeros, then wraps the same shape and producer again with the given open axes.
// The data is sized by the element count, which is 0 for a shape with a 0 in it.
DelayedArray<int> zeros_with_open(const Dims& shape, OpenAxes open) {
  const DelayedArray<int> array = int_array(shape, std::vector<int>(element_count(shape)));
  return DelayedArray<int>(array.shape(), array.producer(), open);
}

}  // namespace

// Lengths that differ on an axis can agree only if the side with 0 is open there; the result then
// takes the other side's length. The combined shape must still hold no elements, because neither
// side could supply them.
TEST(DelayedArrayReduce, ArraysWithoutElementsAgreeOnlyAtAxesTheirDataCannotTell) {
  struct Case {
    Dims lhs;
    OpenAxes lhs_open;
    Dims rhs;
    OpenAxes rhs_open;
    // Empty when the two shapes must be refused.
    std::optional<Dims> combined;
    // Axes still open in the result. One stays open only if it is open on both sides: {1, 2} with
    // {1} leaves {1}.
    OpenAxes combined_open = {};
  };
  // In the third row, axis 1 is open on the left and takes 4, axis 2 is open on the right and
  // takes 5, and axis 0 stays 0, so [0, 4, 5] holds no elements and is accepted.
  const std::vector<Case> cases = {
      {{0, 0}, open_at({1}), {0, 2}, {}, Dims{0, 2}},  // rows-free data against a declared shape
      {{0, 2}, {}, {0, 0}, open_at({1}), Dims{0, 2}},  // either side
      {{0, 0, 5}, open_at({1}), {0, 4, 0}, open_at({2}), Dims{0, 4, 5}},  // each from its side
      {{0, 0, 0}, open_at({1, 2}), {0, 0, 0}, open_at({1}), Dims{0, 0, 0}, open_at({1})},
      {{0, 0}, open_at({0}), {4, 0}, {}, Dims{4, 0}},  // an open axis moved to the front
      {{0, 0}, {}, {0, 2}, {}, std::nullopt},          // a length 0 the data tells is exact
      {{0, 0}, {}, {3, 0}, {}, std::nullopt},
      {{0, 0}, open_at({1}), {3, 0}, {}, std::nullopt},  // the first axis of `[]` is exact
      {{0, 3}, {}, {0, 2}, {}, std::nullopt},            // two lengths that differ
      {{2, 0}, open_at({1}), {2, 3}, {}, std::nullopt},  // the result would hold elements
      {{0, 2}, {}, {3, 0}, {}, std::nullopt},
      {{0}, {}, {0, 2}, {}, std::nullopt},  // ranks differ
      {{2, 3}, {}, {2, 3}, {}, Dims{2, 3}},
      {{2, 3}, {}, {2, 4}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::size_t>(c.lhs.begin(), c.lhs.end())) +
                 " and " +
                 ::testing::PrintToString(std::vector<std::size_t>(c.rhs.begin(), c.rhs.end())));
    auto zipped =
        zip_with(zeros_with_open(c.lhs, c.lhs_open), zeros_with_open(c.rhs, c.rhs_open), add);
    // Stops the test on a disagreement, since the checks below read the expected shape, which is
    // empty for a refused pair.
    ASSERT_EQ(zipped.has_value(), c.combined.has_value());
    if (zipped) {
      EXPECT_EQ(zipped->shape(), *c.combined);
      EXPECT_TRUE(zipped->open_axes() == c.combined_open);
    }
  }
}

// Open axes are stored by number, so an operation that moves axes has to renumber them, and one
// that leaves the axes in place must pass them on unchanged.
TEST(DelayedArrayAxes, OpenAxesFollowTheirAxis) {
  // The first axis has length 1 so that it can be removed, taken from and read as a row, while the
  // other axes keep the array empty.
  const DelayedArray<int> array = zeros_with_open(Dims{1, 0, 0, 0}, open_at({1, 3}));
  EXPECT_TRUE(remove_axis(array, 0).open_axes() == open_at({0, 2}));
  EXPECT_TRUE(roll(array, 1, 1).open_axes() == open_at({1, 3}));
  EXPECT_TRUE(take(array, 0, {0, 0}).open_axes() == open_at({1, 3}));
  EXPECT_TRUE(map_array(array, [](int v) { return v + 1; }).open_axes() == open_at({1, 3}));
  const auto by_rows = rows(array);
  // The outer array covers only axis 0, which is not open. Each row has lost that axis, so 1 and 3
  // become 0 and 2.
  EXPECT_FALSE(by_rows.open_axes().any());
  EXPECT_TRUE(by_rows.at(Dims{0}).open_axes() == open_at({0, 2}));
  // Putting one axis in front moves 0 to 1 and would move 63 to 64, which is past the last axis
  // the set can hold and is dropped.
  EXPECT_TRUE(open_at({0, 63}).after_new_axes(1) == open_at({1}));  // axis 64 is never open
  EXPECT_TRUE(open_at({63}).without(63) == OpenAxes{});
}

TEST(DelayedArrayError, TextsAndDebugForms) {
  using E = diagnostics::DelayedArrayError;
  // An empty list of lengths, the shape of a scalar, must print as [] in the message. The 42
  // characters compared end just before the backtick that closes the second shape.
  const E empty_lhs{E::ShapeMismatch{{}, {4}}};
  EXPECT_EQ(diagnostics::delayed_array_error_message(empty_lhs).substr(0, 42),
            "Array shape mismatch between `[]` and `[4]");
  const E shape{E::ShapeError{"holding a list"}};
  EXPECT_EQ(diagnostics::delayed_array_error_message(shape),
            "Internal error: invalid array shape while evaluating an array value: holding a list.");
  EXPECT_EQ(support::debug_string(shape), "ShapeError(\"holding a list\")");
  EXPECT_EQ(support::debug_string(diagnostics::JaggedArrayError{{1, 1, 2}}),
            "NonUniformDimensions { dims: [1, 1, 2] }");
  EXPECT_EQ(diagnostics::jagged_array_error_message(diagnostics::JaggedArrayError{{1, 2}}),
            "Internal error: sub-arrays of a jagged array must all have the same number of "
            "dimensions, but got: `[1, 2]`");
}

}  // namespace
}  // namespace bq::containers

namespace bq::containers {
namespace {

// Hashes an index for use as a map key, as the standard library has no hash for vectors. The order
// of positions counts: [0, 1] gives 1 and [1, 0] gives 31. [0] and [0, 0] both give 0, which costs
// only an extra key comparison.
struct IndexHash {
  std::size_t operator()(const std::vector<std::size_t>& index) const {
    std::size_t h = 0;
    for (std::size_t i : index) h = h * 31 + i;
    return h;
  }
};

TEST(DelayedArrayBuilders, CollectedData) {
  const std::vector<DelayedArray<int>> parts{testing::int_array(Dims{2}, {1, 2}),
                                             testing::int_array(Dims{2}, {3, 4})};
  const auto outer = delayed_array_of_arrays(parts.begin(), parts.end());
  EXPECT_EQ(outer.shape(), Dims{2});
  EXPECT_EQ(outer.at(std::vector<std::size_t>{1}).to_vec(), (std::vector<int>{3, 4}));

  const auto j = testing::jagged2({{1}, {2, 3}, {4}});
  // The range is half open: rows 1 and 2 of the three are taken, so position 0 of the result is
  // [2, 3]. Equal bounds give an array of length 0.
  const auto middle = delayed_array_of_jagged(j, 1, 3);
  EXPECT_EQ(middle.shape(), Dims{2});
  EXPECT_EQ(support::debug_string(materialize_jagged(middle.at(std::vector<std::size_t>{0})).data),
            "[2, 3]");
  EXPECT_EQ(delayed_array_of_jagged(j, 2, 2).shape(), Dims{0});

  const std::vector<int> items{5, 6};
  EXPECT_EQ(from_slice(std::span<const int>(items)).to_vec(), items);

  // A map-backed array is built without reading; only a missing element's read fails.
  using Map = support::OrderedMap<std::vector<std::size_t>, int, IndexHash>;
  // The shape promises four elements and the map holds two, so the array can be built, and [0, 1]
  // throws only when it is read.
  auto map = std::make_shared<Map>();
  map->insert({0, 0}, 1);
  map->insert({1, 1}, 4);
  const auto sparse =
      from_index_map<int>(std::vector<std::size_t>{2, 2}, std::shared_ptr<const Map>(map));
  EXPECT_EQ(sparse.at(std::vector<std::size_t>{1, 1}), 4);
  EXPECT_THROW((void)sparse.at(std::vector<std::size_t>{0, 1}), support::InternalError);

  // Composing works on the producer alone, with no shape involved: index [1] gives 2, which the
  // function turns into 6.
  const auto tripled =
      compose_producer(testing::int_array(Dims{2}, {1, 2}).producer(), [](int v) { return v * 3; });
  EXPECT_EQ(tripled->call(std::vector<std::size_t>{1}), 6);
}

}  // namespace
}  // namespace bq::containers
