/*
 * Tests reading values by subscript, first through the function for each container and then
 * through evaluate_subscript, which picks the behaviour by the container named in a plan. For
 * tensors and jagged arrays, the plan's item kinds say how each subscript acts on its axis, and a
 * flag says whether a collection is kept. Results are mostly compared as text, with elements and
 * leaves rendering the collections. The last test runs evaluate_subscript_borrowed beside
 * evaluate_subscript and expects equal outcomes with an unchanged operand.
 */
#include "values/value_subscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_builders.h"
#include "values/value_debug.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)

containers::Subscript pair_key(std::int64_t i, std::string s) {
  return containers::Subscript{
      {containers::SubscriptItem::integer(i), containers::SubscriptItem::string(std::move(s))}};
}

TEST(SubscriptTuple, TakesTheItemAtThePosition) {
  const Value t = tuple_value({I(1), S("a"), F(2.5)});
  EXPECT_EQ(text(subscript_tuple(t, {I(1)})), "a");
  // A float with no fraction serves as a position, and subscripts after the first are ignored: 99
  // plays no part. With no subscripts, the whole tuple comes back.
  EXPECT_EQ(text(subscript_tuple(t, {F(2.0), I(99)})), "2.5f");
  EXPECT_EQ(text(subscript_tuple(t, {})), "(1, a, 2.5f)");
  EXPECT_EQ(text(subscript_tuple(t, {I(-1)})),
            "error: Could not convert value from negative integer -1 to usize");
  EXPECT_EQ(value_kind_name(*subscript_tuple(unknown(), {I(0)})), "subscript");
}

TEST(SubscriptDict, LooksTheKeyUp) {
  const Value d = dict({{key("a"), I(1)}, {pair_key(0, "b"), I(2)}});
  struct Row {
    std::vector<Value> subscripts;
    std::string expected;
  };
  // Several subscripts form one tuple key, so 0 and b find the same entry as the single tuple
  // (0.0, b), where the float matches the integer 0. A boolean or a float with a fraction is
  // refused as a subscript item, and a failing subscript passes its own error on.
  const std::vector<Row> rows = {
      {{S("a")}, "1"},
      {{I(0), S("b")}, "2"},
      {{tuple_value({F(0.0), S("b")})}, "2"},
      {{S("z")}, "error: Dict key `String(\"z\")` was not found in the dict."},
      {{I(1), S("b")},
       "error: Dict key `Tuple(Tuple([Constant(Integer(1)), String(\"b\")]))` was not found in "
       "the dict."},
      {{bool_value(true)}, "error: Could not convert value from boolean to subscript item"},
      {{F(0.5)}, "error: Could not convert value from float to subscript item"},
      {{failing("lost")}, "error: Internal error: lost."},
  };
  for (const Row& row : rows) EXPECT_EQ(text(subscript_dict(d, row.subscripts)), row.expected);
  EXPECT_EQ(text(subscript_dict(I(3), {S("a")})),
            "error: Could not convert value from integer to Dict");
  EXPECT_EQ(value_kind_name(*subscript_dict(unknown(), {S("a")})), "subscript");
}

// A 2 x 3 tensor of 0..5 in row-major order.
Value grid() { return tensor({2, 3}, {I(0), I(1), I(2), I(3), I(4), I(5)}); }
Value slice(std::optional<Value> start, std::optional<Value> stop, std::optional<Value> step) {
  return slice_value(std::move(start), std::move(stop), std::move(step));
}
// The elements of a tensor result in row-major order, or the error.
std::string elements(const EvalResult<Value>& r) {
  if (!r) return "error: " + message(r.error());
  // Single elements and neutral results have no shape to show, so they fall back to text.
  if (!r->is<Tensor>()) return text(*r);
  std::string out = "[";
  r->as<Tensor>().array.for_each_indexed([&](containers::Index, const Value& v) {
    out += (out.size() > 1 ? " " : "") + text(v);
    return true;
  });
  // The shape follows the bracket with an x before each size, which tells empty results apart:
  // []x2x0 has two rows of no columns.
  std::string shape;
  for (std::size_t d : r->as<Tensor>().array.shape()) shape += "x" + std::to_string(d);
  return out + "]" + shape;
}

// These codes say how a subscript acts on its axis in the tables below: kIndex removes the axis,
// kKept keeps it with length 1, kSlice selects a range and kWhole keeps the full axis, even when
// its subscript is the integer 0.
constexpr std::uint8_t kKept = 0, kSlice = 1, kIndex = 2, kWhole = 4;

// Item kinds, whether a collection is kept, the subscripts, and the expected outcome.
struct Row {
  std::vector<std::uint8_t> kinds;
  bool keeps;
  std::vector<Value> subscripts;
  std::string expected;
};

TEST(SubscriptTensor, SelectsAxesByItemKind) {
  // On the grid, starting at row 1 and reversing the columns gives 5 4 3 with shape 1 x 3. A stop
  // of 10 is cut to the axis size, so step 2 leaves columns 0 and 2; a start past the stop selects
  // none. Out-of-bounds errors name the axis, while a negative index fails as a conversion
  // instead.
  const std::vector<Row> rows = {
      {{kIndex, kIndex}, false, {I(1), I(2)}, "5"},
      {{kIndex, kWhole}, true, {I(1), I(0)}, "[3 4 5]x3"},
      {{kWhole, kIndex}, true, {I(0), I(1)}, "[1 4]x2"},
      {{kSlice, kSlice}, true, {slice(I(1), {}, {}), slice({}, {}, I(-1))}, "[5 4 3]x1x3"},
      {{kWhole, kSlice}, true, {I(0), slice(I(0), I(10), I(2))}, "[0 2 3 5]x2x2"},
      {{kKept, kIndex}, true, {I(1), I(0)}, "[3]x1"},
      {{kWhole, kSlice}, true, {I(0), slice(I(3), I(1), {})}, "[]x2x0"},
      {{kIndex, kIndex},
       false,
       {I(2), I(0)},
       "error: Index 2 is out of bounds for axis 0, which has size 2"},
      {{kIndex, kIndex},
       false,
       {I(0), I(3)},
       "error: Index 3 is out of bounds for axis 1, which has size 3"},
      {{kWhole, kSlice},
       true,
       {I(0), slice({}, {}, I(0))},
       "error: The step of a slice cannot be zero."},
      {{kWhole, kSlice},
       true,
       {I(0), I(1)},
       "error: Internal error: Inconsistent types! Operator accepts a slice, but got integer."},
      {{kIndex, kIndex},
       false,
       {I(0), I(0), I(0)},
       "error: Internal error: Overflowed subscript: Constant(Integer(0)) exceeds 2."},
      {{kIndex, kIndex},
       false,
       {I(-1), I(0)},
       "error: Could not convert value from negative integer -1 to usize"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(elements(subscript_tensor(row.kinds, row.keeps, grid(), row.subscripts)),
              row.expected);
  // One neutral subscript is enough to defer the read, even though the tensor is concrete.
  const std::uint8_t kinds[] = {kIndex};
  EXPECT_EQ(value_kind_name(*subscript_tensor(kinds, false, grid(), {unknown()})), "subscript");
}

// [[1, 2, 3], [4]]
Value ragged() {
  std::vector<containers::DelayedJaggedArray<Value>> rows;
  rows.push_back(containers::jagged_from_values(std::vector<Value>{I(1), I(2), I(3)}));
  rows.push_back(containers::jagged_from_values(std::vector<Value>{I(4)}));
  return jagged_value(*containers::jagged_from_rows(std::move(rows)));
}
std::string leaves(const EvalResult<Value>& r) {
  // Jagged results are shown as debug text because it carries the nesting and the depth; other
  // values and errors use the shorter forms.
  if (!r || !r->is<JaggedArray>()) return r ? text(*r) : "error: " + message(r.error());
  const std::string shown = value_debug_text(*r);
  return shown;
}

TEST(SubscriptJagged, SelectsLevelsByItemKind) {
  // A whole level followed by an index picks that position from each row: 0 gives 1 and 4, with
  // one level less. Position 1 exists in the first row but not in the row holding just 4, so the
  // entire read fails rather than skipping that row. A reversing slice works inside each row and
  // leaves the row order alone.
  const std::vector<Row> rows = {
      {{kIndex, kIndex}, false, {I(0), I(2)}, "3"},
      {{kWhole, kIndex},
       true,
       {slice({}, {}, {}), I(0)},
       "JaggedArray(JaggedArray { data: [Constant(Integer(1)), Constant(Integer(4))], dim: 1 })"},
      {{kWhole, kSlice},
       true,
       {slice({}, {}, {}), slice({}, {}, I(-1))},
       "JaggedArray(JaggedArray { data: [[Constant(Integer(3)), Constant(Integer(2)), "
       "Constant(Integer(1))], [Constant(Integer(4))]], dim: 2 })"},
      {{kIndex}, true, {I(1)}, "JaggedArray(JaggedArray { data: [Constant(Integer(4))], dim: 1 })"},
      {{kWhole, kIndex},
       true,
       {slice({}, {}, {}), I(1)},
       "error: Subscript [Slice(Slice { start: None, stop: None, step: None }), "
       "Constant(Integer(1))] is out of bounds for the jagged array"},
      {{kIndex, kIndex},
       false,
       {I(1), I(1)},
       "error: Subscript [Constant(Integer(1)), Constant(Integer(1))] is out of bounds for the "
       "jagged array"},
      {{kIndex},
       false,
       {I(0), I(0)},
       "error: Internal error: Overflowed subscript: Constant(Integer(0)) exceeds 2."},
  };
  for (const Row& row : rows) {
    const std::string got =
        leaves(subscript_jagged(row.kinds, row.keeps, ragged(), row.subscripts));
    EXPECT_EQ(got, row.expected);
  }
  // A tensor is not converted to a jagged array, although its rows could be read as one.
  EXPECT_EQ(leaves(subscript_jagged(std::vector<std::uint8_t>{kIndex}, false, grid(), {I(0)})),
            "error: Could not convert value from tensor to JaggedArray");
}

TEST(EvaluateSubscript, DispatchesOnThePlansContainer) {
  using Plan = SubscriptPlan;
  // The plans for tuples and dictionaries leave the list of item kinds empty, since there are no
  // axes to describe.
  EXPECT_EQ(text(evaluate_subscript(Plan{Plan::Container::Tuple, false, {}},
                                    tuple_value({I(1), I(2)}), {I(1)})),
            "2");
  // Row 1, column 1 of the grid holds 1 * 3 + 1 = 4.
  EXPECT_EQ(text(evaluate_subscript(Plan{Plan::Container::Tensor, false, {kIndex, kIndex}}, grid(),
                                    {I(1), I(1)})),
            "4");
  EXPECT_EQ(text(evaluate_subscript(Plan{Plan::Container::Jagged, false, {kIndex, kIndex}},
                                    ragged(), {I(1), I(0)})),
            "4");
  EXPECT_EQ(text(evaluate_subscript(Plan{Plan::Container::Dict, false, {}},
                                    dict({{key("a"), I(9)}}), {S("a")})),
            "9");
}

TEST(EvaluateSubscript, ElementReadsCheckAxesFromTheFirst) {
  using Plan = SubscriptPlan;
  // Both positions out of range: an element read reports axis 0, a kept-position read (a
  // narrowed tensor) the last subscript's axis.
  EXPECT_EQ(elements(evaluate_subscript(Plan{Plan::Container::Tensor, false, {kIndex, kIndex}},
                                        grid(), {I(7), I(9)})),
            "error: Index 7 is out of bounds for axis 0, which has size 2");
  EXPECT_EQ(elements(evaluate_subscript(Plan{Plan::Container::Tensor, true, {kKept, kKept}}, grid(),
                                        {I(7), I(9)})),
            "error: Index 9 is out of bounds for axis 1, which has size 3");
}

TEST(EvaluateSubscript, BorrowedOperandGivesTheSameOutcomes) {
  using Plan = SubscriptPlan;
  using C = Plan::Container;
  // The expected text is a value, an error or the word subscript, which stands for the kind name
  // of a deferred read. In the first row, 1 and 2.0 select 1 * 3 + 2 = 5. An error stored in the
  // selected element becomes the outcome of the read, as the row with "lost" shows.
  const struct {
    Plan plan;
    Value operand;
    std::vector<Value> subscripts;
    std::string expected;
  } rows[] = {
      {{C::Tensor, false, {kIndex, kIndex}}, grid(), {I(1), F(2.0)}, "5"},
      {{C::Tensor, false, {kIndex, kIndex}},
       grid(),
       {I(0), I(3)},
       "error: Index 3 is out of bounds for axis 1, which has size 3"},
      {{C::Tensor, false, {kIndex, kIndex}},
       grid(),
       {S("a"), I(0)},
       "error: Could not convert value from string to Constant"},
      {{C::Tensor, true, {kIndex, kWhole}}, grid(), {I(1), I(0)}, "[3 4 5]x3"},
      {{C::Tensor, false, {kIndex, kIndex}}, grid(), {I(0), unknown()}, "subscript"},
      {{C::Tensor, false, {kIndex, kIndex}},
       tensor({1, 2}, {I(1), failing("lost")}),
       {I(0), I(1)},
       "error: Internal error: lost."},
      {{C::Jagged, false, {kIndex, kIndex}}, ragged(), {I(0), I(2)}, "3"},
      {{C::Jagged, false, {kIndex, kIndex}},
       ragged(),
       {I(1), I(5)},
       "error: Subscript [Constant(Integer(1)), Constant(Integer(5))] is out of bounds for the "
       "jagged array"},
      {{C::Jagged, false, {kIndex, kIndex}},
       ragged(),
       {I(2), I(0)},
       "error: Subscript [Constant(Integer(2)), Constant(Integer(0))] is out of bounds for the "
       "jagged array"},
      {{C::Jagged, true, {kIndex, kWhole}},
       ragged(),
       {I(1), I(0)},
       "JaggedArray(JaggedArray { data: [Constant(Integer(4))], dim: 1 })"},
      {{C::Tuple, false, {}}, tuple_value({I(1), I(2)}), {I(1)}, "2"},
  };
  for (const auto& row : rows) {
    // Taken before the reads, so that the closing comparison can notice a change to the operand.
    const std::string shown = value_debug_text(row.operand);
    const std::string borrowed =
        leaves(evaluate_subscript_borrowed(row.plan, row.operand, row.subscripts));
    const std::string owned = leaves(evaluate_subscript(row.plan, row.operand, row.subscripts));
    // A tensor read that keeps its collection goes through elements, which writes both values and
    // shape as the table expects; leaves would give the plain text form, which serves for
    // comparing the two calls.
    const std::string got =
        row.operand.is<Tensor>() && row.plan.keeps_collection
            ? elements(evaluate_subscript_borrowed(row.plan, row.operand, row.subscripts))
            : borrowed;
    if (row.expected == "subscript") {
      EXPECT_EQ(
          value_kind_name(*evaluate_subscript_borrowed(row.plan, row.operand, row.subscripts)),
          "subscript");
    } else {
      EXPECT_EQ(got.substr(0, row.expected.size()), row.expected) << got;
    }
    EXPECT_EQ(borrowed, owned);
    EXPECT_EQ(value_debug_text(row.operand), shown);  // the operand is left as it was
  }
}

}  // namespace
}  // namespace bq::values
