/*
 * Exercises NdArray from construction through views, reshaping, mapping and stacking to its debug
 * text. Most arrays come from arange, which fills them with 0, 1, 2 and so on in row-major order,
 * so an element's value is also its storage position and the expected lists show how a view walks
 * the storage. Operations that can fail return std::expected, and the tests compare the error
 * kind. Views share storage with their source until a set, which leaves other views as they were.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "support/ndarray.h"
#include "support/ndarray_debug.h"

namespace {

using bq::support::NdArray;
using bq::support::Shape;
using bq::support::ShapeError;
using bq::support::ShapeErrorKind;
using bq::support::Strides;

std::vector<int> iota(std::size_t n) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// A shape without axes keeps n at 1, and a zero-length axis makes it 0. The data length therefore
// matches the shape, which the unchecked dereference of the result relies on.
NdArray<int> arange(Shape shape) {
  std::size_t n = 1;
  for (std::size_t s : shape) n *= s;
  return *NdArray<int>::from_shape_vec(std::move(shape), iota(n));
}

// 2^62, for a 64-bit size_t. Twice this is 2^63, which still fits size_t but exceeds PTRDIFF_MAX;
// four times is 2^64, which would wrap to 0.
constexpr std::size_t kHalfOfMax = std::size_t(1) << 62;

TEST(NdArray, BuildingFromShapeAndData) {
  const auto a = arange({2, 3});
  EXPECT_EQ(a.ndim(), 2u);
  EXPECT_EQ(a.strides(), (Strides{3, 1}));
  // Strides {3, 1} put index {1, 2} at 1*3 + 2*1 = 5.
  EXPECT_EQ(a.at({1, 2}), 5);
  // get answers null both for an index past an axis and for one with too few coordinates, where at
  // throws.
  EXPECT_EQ(a.get(std::vector<std::size_t>{2, 0}), nullptr);
  EXPECT_EQ(a.get(std::vector<std::size_t>{1}), nullptr);
  EXPECT_THROW(a.at({0, 3}), bq::support::InternalError);

  const auto scalar = NdArray<int>::scalar(7);
  EXPECT_EQ(scalar.ndim(), 0u);
  EXPECT_EQ(scalar.size(), 1u);
  EXPECT_EQ(scalar.to_vec(), std::vector<int>{7});

  EXPECT_EQ(NdArray<int>::from_shape_vec({2, 3}, iota(5)).error().kind,
            ShapeErrorKind::IncompatibleShapes);
  EXPECT_EQ(NdArray<int>::from_shape_vec({kHalfOfMax, 2}, {}).error().kind,
            ShapeErrorKind::ArithmeticOverflow);
  const auto empty = NdArray<int>::from_shape_vec({kHalfOfMax, 0}, {});
  ASSERT_TRUE(empty.has_value());  // zero-length axes do not count towards overflow
  EXPECT_EQ(empty->size(), 0u);
}

TEST(NdArray, ViewsIterateInLogicalOrderOverAnyStrides) {
  const auto a = arange({2, 3});  // [[0, 1, 2], [3, 4, 5]]
  const auto storage = std::make_shared<std::vector<int>>(iota(12));
  struct Case {
    const char* name;
    NdArray<int> view;
    Shape shape;
    std::vector<int> want;
  };
  // Each view is an offset and strides over unchanged storage. The slice with step -2 starts from
  // the last column of its range, so it takes columns 2 and 0. The permutation {2, 0, 1} turns
  // strides {6, 2, 1} into {1, 6, 2}, hence 0, 2, 4 first and then 6, 8, 10. The parts with offset
  // 11 and strides {-6, -2} read 11, 9, 7 and then 11 - 6 = 5, 3, 1.
  const Case cases[] = {
      {"transposed", a.transposed(), {3, 2}, {0, 3, 1, 4, 2, 5}},
      {"reversed rows", a.reversed(0), {2, 3}, {3, 4, 5, 0, 1, 2}},
      {"reversed columns", a.reversed(1), {2, 3}, {2, 1, 0, 5, 4, 3}},
      {"every second column", a.sliced(1, 0, 3, 2), {2, 2}, {0, 2, 3, 5}},
      {"backwards by two", a.sliced(1, 0, 3, -2), {2, 2}, {2, 0, 5, 3}},
      {"empty slice", a.sliced(1, 1, 1), {2, 0}, {}},
      {"row 1", a.index_axis(0, 1), {3}, {3, 4, 5}},
      {"column 2", a.index_axis(1, 2), {2}, {2, 5}},
      {"broadcast row", *a.index_axis(0, 0).broadcast_to({2, 3}), {2, 3}, {0, 1, 2, 0, 1, 2}},
      {"broadcast column", *arange({2, 1}).broadcast_to({2, 3}), {2, 3}, {0, 0, 0, 1, 1, 1}},
      {"permuted",
       arange({2, 3, 2}).permuted(std::vector<std::size_t>{2, 0, 1}),
       {2, 2, 3},
       {0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11}},
      {"negative stride from parts",
       *NdArray<int>::from_parts(storage, 11, {2, 3}, {-6, -2}),
       {2, 3},
       {11, 9, 7, 5, 3, 1}},
      {"zero stride from parts", *NdArray<int>::from_parts(storage, 4, {3}, {0}), {3}, {4, 4, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.view.shape(), c.shape) << c.name;
    EXPECT_EQ(c.view.to_vec(), c.want) << c.name;
    std::vector<int> visited;
    c.view.for_each_indexed([&](std::span<const std::size_t> index, const int& element) {
      // Comparing addresses shows that the visitor gets the stored element itself under the right
      // index, which equal values could not show for broadcast views.
      EXPECT_EQ(&element, &c.view.at(index)) << c.name;
      visited.push_back(element);
    });
    EXPECT_EQ(visited, c.want) << c.name;
  }
  // Views share storage with their source.
  EXPECT_EQ(a.transposed().storage(), a.storage());
}

TEST(NdArray, ViewErrors) {
  const auto storage = std::make_shared<std::vector<int>>(iota(6));
  struct Case {
    std::expected<NdArray<int>, ShapeError> result;
    ShapeErrorKind want;
  };
  // Strides {3, 2} over shape {2, 3} reach 1*3 + 2*2 = 7, past six elements, and stride -1 from
  // offset 0 reaches -1. Offset 7 is refused even though the view is empty. Two steps of
  // PTRDIFF_MAX overflow the offset itself. The transposed array has the six elements asked for,
  // but not in contiguous row-major order, so the layout is at fault rather than the shape.
  const Case cases[] = {
      {NdArray<int>::from_parts(storage, 0, {2, 3}, {3, 2}), ShapeErrorKind::IndexOutOfBounds},
      {NdArray<int>::from_parts(storage, 0, {2}, {-1}), ShapeErrorKind::IndexOutOfBounds},
      {NdArray<int>::from_parts(storage, 7, {0}, {1}), ShapeErrorKind::IndexOutOfBounds},
      {NdArray<int>::from_parts(storage, 0, {3, 2}, {PTRDIFF_MAX, 1}),
       ShapeErrorKind::ShapeTooLarge},
      {arange({2, 3}).reshaped({4, 2}), ShapeErrorKind::IncompatibleShapes},
      {arange({2, 3}).transposed().reshaped({6}), ShapeErrorKind::IncompatibleLayout},
      {arange({2, 3}).broadcast_to({3, 3}), ShapeErrorKind::IncompatibleShapes},
      {arange({2, 3}).broadcast_to({3}), ShapeErrorKind::IncompatibleShapes},
      {NdArray<int>::scalar(1).broadcast_to({kHalfOfMax, 4}), ShapeErrorKind::ArithmeticOverflow},
  };
  for (const Case& c : cases) {
    // This must stop the test on a success, since calling error() on an expected that holds a
    // value is undefined.
    ASSERT_FALSE(c.result.has_value()) << bq::support::shape_error_kind_name(c.want);
    EXPECT_EQ(c.result.error().kind, c.want);
  }
}

TEST(NdArray, ReshapeSharesContiguousData) {
  const auto a = arange({2, 3});
  const auto b = a.reshaped({3, 2});
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->storage(), a.storage());
  // With the new strides {2, 1}, index {2, 0} is position 2*2 + 0 = 4.
  EXPECT_EQ(b->at({2, 0}), 4);
  // A column-major copy reshaped after making it contiguous.
  const auto t = a.transposed().to_contiguous().reshaped({6});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->to_vec(), (std::vector<int>{0, 3, 1, 4, 2, 5}));
  EXPECT_TRUE(a.is_row_major());
  EXPECT_FALSE(a.is_column_major());
  EXPECT_TRUE(a.transposed().is_column_major());
}

TEST(NdArray, SetCopiesSharedStorage) {
  auto a = arange({2, 2});
  const auto view = a.transposed();
  // The view still refers to the old storage, so the write has to go to a copy: a sees 9 at
  // position 1 while the view keeps its 1.
  a.set(std::vector<std::size_t>{0, 1}, 9);
  EXPECT_EQ(a.to_vec(), (std::vector<int>{0, 9, 2, 3}));
  EXPECT_EQ(view.to_vec(), (std::vector<int>{0, 2, 1, 3}));
}

TEST(NdArray, MapAndTryMapFollowLogicalOrder) {
  const auto t = arange({2, 3}).transposed();
  EXPECT_EQ(t.map([](int x) { return std::to_string(x); }).to_vec(),
            (std::vector<std::string>{"0", "3", "1", "4", "2", "5"}));

  std::vector<int> seen;
  // The transposed order is 0, 3, 1, 4, 2, 5, so the failure comes at the third call.
  const auto failing = t.try_map([&](int x) -> std::expected<double, std::string> {
    seen.push_back(x);
    if (x == 1) return std::unexpected("one");
    return x * 0.5;
  });
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(failing.error(), "one");
  EXPECT_EQ(seen, (std::vector<int>{0, 3, 1}));  // nothing after the failure

  const auto scalar =
      NdArray<int>::scalar(4).try_map([](int x) -> std::expected<long, int> { return x + 1L; });
  ASSERT_TRUE(scalar.has_value());
  EXPECT_EQ(scalar->shape(), Shape{});
  EXPECT_EQ(scalar->to_vec(), std::vector<long>{5});
}

TEST(NdArray, StackingAlongANewFirstAxis) {
  // The second part has strides {1, 2}; copying its storage straight through would give 0, 1, 2, 3
  // instead of the logical 0, 2, 1, 3.
  const std::vector<NdArray<int>> parts{arange({2, 2}), arange({2, 2}).transposed()};
  const auto stacked = bq::support::stack<int>(parts);
  ASSERT_TRUE(stacked.has_value());
  EXPECT_EQ(stacked->shape(), (Shape{2, 2, 2}));
  EXPECT_EQ(stacked->to_vec(), (std::vector<int>{0, 1, 2, 3, 0, 2, 1, 3}));

  const auto scalars = bq::support::stack<int>(
      std::vector<NdArray<int>>{NdArray<int>::scalar(1), NdArray<int>::scalar(2)});
  EXPECT_EQ(scalars->shape(), Shape{2});

  struct Case {
    std::vector<NdArray<int>> parts;
    ShapeErrorKind want;
  };
  // A broadcast repeats one stored int, so this array claims 2^62 elements without allocating
  // them. Stacking two asks for 2^63, which must be refused before a result is allocated.
  const auto huge = *NdArray<int>::scalar(0).broadcast_to({kHalfOfMax});
  // An empty list has no part to take a shape from. Shapes {2, 3} and {3, 2} clash although both
  // hold six elements.
  const Case cases[] = {
      {{}, ShapeErrorKind::UnsupportedOperation},
      {{arange({2}), arange({3})}, ShapeErrorKind::IncompatibleShapes},
      {{arange({2, 3}), arange({3, 2})}, ShapeErrorKind::IncompatibleShapes},
      {{huge, huge}, ShapeErrorKind::ArithmeticOverflow},
  };
  for (const Case& c : cases) {
    const auto result = bq::support::stack<int>(c.parts);
    ASSERT_FALSE(result.has_value()) << bq::support::shape_error_kind_name(c.want);
    EXPECT_EQ(result.error().kind, c.want);
  }
}

TEST(NdArray, ShapeErrorTexts) {
  const std::pair<ShapeErrorKind, const char*> cases[] = {
      {ShapeErrorKind::IncompatibleShapes, "incompatible shapes"},
      {ShapeErrorKind::IncompatibleLayout, "incompatible memory layout"},
      {ShapeErrorKind::ShapeTooLarge, "the shape does not fit in type limits"},
      {ShapeErrorKind::IndexOutOfBounds, "out of bounds indexing"},
      {ShapeErrorKind::UnsupportedOperation, "unsupported operation"},
      {ShapeErrorKind::ArithmeticOverflow, "arithmetic overflow"},
  };
  for (const auto& [kind, description] : cases) {
    EXPECT_EQ(bq::support::shape_error_description(kind), description);
    const std::string display = bq::support::shape_error_display(ShapeError{kind});
    EXPECT_EQ(display, "ShapeError/" + std::string(bq::support::shape_error_kind_name(kind)) +
                           ": " + description);
  }
}

// ---- debug layout ----

std::string text_of(const NdArray<int>& a, bool alternate = false) {
  return bq::support::debug_string(a, bq::support::DebugOptions(alternate));
}

TEST(NdArrayDebug, SmallArrays) {
  struct Case {
    NdArray<int> array;
    const char* want;
  };
  // Layout CF marks arrays that are contiguous in both orders, here those with at most one axis or
  // no elements. Taking columns 0 and 2 of three leaves gaps, which gives "strided". Blocks of a
  // three-axis array are parted by a blank line.
  const Case cases[] = {
      {NdArray<int>::scalar(5), "5, shape=[], strides=[], layout=CF, dynamic ndim=0"},
      {arange({3}), "[0, 1, 2], shape=[3], strides=[1], layout=CF, dynamic ndim=1"},
      {arange({2, 2}),
       "[[0, 1],\n [2, 3]], shape=[2, 2], strides=[2, 1], layout=C, dynamic ndim=2"},
      {arange({2, 2}).transposed(),
       "[[0, 2],\n [1, 3]], shape=[2, 2], strides=[1, 2], layout=F, dynamic ndim=2"},
      {arange({2, 2, 2}),
       "[[[0, 1],\n  [2, 3]],\n\n [[4, 5],\n  [6, 7]]], shape=[2, 2, 2], strides=[4, 2, 1], "
       "layout=C, dynamic ndim=3"},
      {arange({2, 0}), "[[]], shape=[2, 0], strides=[1, 1], layout=CF, dynamic ndim=2"},
      {arange({3, 3}).sliced(1, 0, 3, 2),
       "[[0, 2],\n [3, 5],\n [6, 8]], shape=[3, 2], strides=[3, 2], layout=strided, dynamic "
       "ndim=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.array), c.want);
}

TEST(NdArrayDebug, LongAxesAreElidedFromFiveHundredElements) {
  const std::string whole = text_of(arange({499}));
  EXPECT_EQ(whole.find("..."), std::string::npos);
  EXPECT_NE(whole.find("[0, 1, 2, "), std::string::npos);
  EXPECT_NE(whole.find(", 498]"), std::string::npos);

  // The text is cut after the first bracket to leave out the shape and strides.
  EXPECT_EQ(text_of(arange({1000})).substr(0, text_of(arange({1000})).find(']') + 1),
            "[0, 1, 2, 3, 4, ..., 995, 996, 997, 998, 999]");

  // 50 rows of 12: five rows, "...", five rows; within each row five entries either side.
  const std::string rows = text_of(arange({50, 12}));
  const std::string head = "[[0, 1, 2, 3, 4, ..., 7, 8, 9, 10, 11],\n [12, 13, 14, 15, 16, ..., ";
  EXPECT_EQ(rows.substr(0, head.size()), head);
  // Row 4 ends at 4*12 + 11 = 59 and the next row shown is 45, starting at 45*12 = 540.
  EXPECT_NE(rows.find("59],\n ...,\n [540, 541"), std::string::npos) << rows;
  EXPECT_NE(rows.find("595, 596, 597, 598, 599]], shape=[50, 12]"), std::string::npos) << rows;

  // An axis exactly as long as its limit stays whole.
  const std::string eleven = text_of(arange({50, 11}));
  // 50*11 = 550 elements is enough for eliding, so it is the axis length of 11 that keeps the row
  // whole.
  EXPECT_NE(eleven.find("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10],"), std::string::npos);
  // Axes before the last two are elided beyond six.
  const std::string deep = text_of(arange({7, 10, 10}));
  // Three blocks stay at each end of the seven: block 2 ends at 299, block 3 is elided and block 4
  // starts at 400.
  EXPECT_NE(deep.find("299]],\n\n ...,\n\n [[400"), std::string::npos) << deep.substr(0, 400);

  // The alternate form never elides.
  EXPECT_EQ(text_of(arange({1000}), true).find("..."), std::string::npos);
}

TEST(NdArrayDebug, ElementsUseTheirOwnDebugForms) {
  // The quote inside the second string must come out escaped, or it would read as the string's
  // end.
  const auto strings = *NdArray<std::string>::from_shape_vec({2}, {"a", "b\"c"});
  EXPECT_EQ(bq::support::debug_string(strings),
            "[\"a\", \"b\\\"c\"], shape=[2], strides=[1], layout=CF, dynamic ndim=1");
}

}  // namespace
