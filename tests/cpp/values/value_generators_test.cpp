/*
 * Tests building tensors and dicts from a function applied to positions or keys, and jagged arrays
 * from a list of items. Most cases use a function that returns its argument, so the elements of
 * the result show what the function was given. A counter checks when the function runs.
 */
#include "values/value_generators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/jagged_whole.h"
#include "value_test_helpers.h"

namespace bq::values {
namespace {

using namespace test;

Value echo() {
  return make_lam([](Value v) { return v; });
}

// Elements are joined in row-major order, the last index moving fastest, as the 2 by 2 case shows.
std::string generated_elements(const Value& tensor) {
  std::string out;
  for (const Value& v : tensor.as<Tensor>().array.to_vec())
    out += (out.empty() ? "" : ", ") + text(v);
  return out;
}

TEST(Generators, GenarrayPassesThePosition) {
  EXPECT_EQ(generated_elements(*evaluate_genarray(echo(), {3})), "0, 1, 2");
  EXPECT_EQ(generated_elements(*evaluate_genarray(echo(), {2, 2})),
            "(0, 0), (0, 1), (1, 0), (1, 1)");
  // No dimensions still means one element, at the empty position (). With one dimension the
  // function gets a bare integer instead of a tuple.
  EXPECT_EQ(generated_elements(*evaluate_genarray(echo(), {})), "()");
  EXPECT_EQ(text(evaluate_genarray(I(1), {3})),
            "error: Could not convert value from integer to Lam");
  int calls = 0;
  auto lazy = evaluate_genarray(make_lam([&calls](Value v) {
                                  ++calls;
                                  return v;
                                }),
                                {1000});
  // Nothing is computed for the 1000 positions up front; reading position 4 calls the function
  // once.
  EXPECT_EQ(calls, 0);
  const std::size_t at[] = {4};
  EXPECT_EQ(text(lazy->as<Tensor>().array.at(at)), "4");
  EXPECT_EQ(calls, 1);
}

TEST(Generators, GendictKeepsDistinctKeysInFirstOrder) {
  auto listed = [](EvalResult<Value> r) {
    if (!r) return "error: " + message(r.error());
    std::string out;
    const auto& d = r->as<Dict>().dict;
    d.keys.for_each_indexed([&](containers::Index, containers::Subscript key) {
      out += (out.empty() ? "" : ", ") + support::debug_string(key) + ": " + text(d.get(key));
      // Returning true keeps the walk over the keys going.
      return true;
    });
    return out;
  };
  // The repeated 2 is dropped and the first one keeps its place. A tuple key becomes a subscript
  // with two parts, while the function still receives the tuple itself.
  const std::vector<std::pair<Value, std::string>> cases = {
      {stream_of({I(2), I(1), I(2)}), "Subscript([Integer(2)]): 2, Subscript([Integer(1)]): 1"},
      {stream_of({tuple_value({I(1), S("a")})}), "Subscript([Integer(1), String(\"a\")]): (1, a)"},
      {stream_of({F(1.5)}), "error: Could not convert value from float to subscript item"},
      {stream_of({bool_value(true)}),
       "error: Could not convert value from boolean to subscript item"},
      {stream_of({I(1), failing()}), "error: Internal error: boom."},
      {I(3), "error: Could not convert value from integer to Stream"},
  };
  for (const auto& [keys, expected] : cases)
    EXPECT_EQ(listed(evaluate_gendict(stream_dict(), keys, echo())), expected) << expected;
  EXPECT_EQ(listed(evaluate_gendict(stream_dict(), stream_of({I(1)}), I(0))),
            "error: Could not convert value from integer to Lam");
  auto empty = evaluate_gendict(stream_dict(), stream_of({}), echo());
  EXPECT_FALSE(empty->as<Dict>().dict.contains(
      containers::Subscript{{containers::SubscriptItem::integer(0)}}));
}

TEST(Generators, JaggedListLiterals) {
  auto from = [](std::vector<Value> items) {
    return jagged_value_from_items(items.size(), [&](std::size_t i) -> EvalResult<Value> {
      // A stored error value is turned into a failed result, so the list can contain items whose
      // evaluation fails.
      if (items[i].is<Error>())
        return std::unexpected(clone_eval_error(*items[i].as<Error>().error));
      return items[i];
    });
  };
  auto empty = from({});
  // An empty literal still counts as one level deep, with a root of length 0.
  EXPECT_EQ(empty->as<JaggedArray>().array.depth(), 1u);
  EXPECT_EQ(empty->as<JaggedArray>().array.node_at({}).len, 0u);

  auto rows = from({jagged_value(jagged({{1}, {2, 3}})), jagged_value(jagged({{4}}))});
  EXPECT_EQ(rows->as<JaggedArray>().array.depth(), 3u);
  // The items have two levels and the list adds a third. The path picks the first item, its second
  // row {2, 3}, and there the second element, 3.
  const std::uint64_t path[] = {0, 1, 1};
  EXPECT_EQ(text(rows->as<JaggedArray>().array.element_at(path)), "3");

  auto leaves = from({I(7), I(8)});
  EXPECT_EQ(
      support::debug_string(containers::materialize_jagged(leaves->as<JaggedArray>().array).dim),
      "1");
  auto mixed = from({I(1), jagged_value(jagged({{1}}))});
  // The mismatch arrives as an error value inside a successful result. The number has 0 dimensions
  // and the nested array 2, hence [0, 2] in the message.
  ASSERT_TRUE(mixed->is<Error>());
  EXPECT_EQ(message(*mixed->as<Error>().error),
            "Internal error: sub-arrays of a jagged array must all have the same number of "
            "dimensions, but got: `[0, 2]`");
  EXPECT_EQ(text(from({I(1), failing()})), "error: Internal error: boom.");
}

}  // namespace
}  // namespace bq::values
