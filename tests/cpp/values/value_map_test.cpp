/*
 * Tests maps, filters and flat maps over values, and the binding of an argument to the slots of a
 * pattern. Inputs are built as plain values, read according to a dictionary that says how to treat
 * the operand, and mostly compared as joined text. Streams go through map_listed, while slots_text
 * renders bound slots and shows tensors by rank and content. Neutral operands are checked for what
 * stays deferred, and failing ones for which error surfaces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "value_test_helpers.h"
#include "values/pattern_binding.h"
#include "values/value_filter.h"
#include "values/value_map_roll.h"
#include "values/value_streams.h"

namespace bq::values {
namespace {

using namespace test;
using typing::PatternDict;

// Expects a value that is a stream and whose form builds; it then drains the items into one line
// of text.
std::string map_listed(const Value& stream) {
  auto items = *stream_iter(*stream.as<Stream>().form);
  std::string out;
  while (auto item = items->next()) out += (out.empty() ? "" : ", ") + text(*item);
  return out;
}

Value times_ten() {
  return make_lam([](Value v) { return I(10 * v.as<Constant>().number.as_integer()); });
}

typing::FunctorDict stream_map() {
  return typing::FunctorDict::Stream{ast::Rc<ast::ToStreamDict>(natural_dict())};
}
typing::FunctorDict tensor_map() {
  return typing::FunctorDict::TensorLike{
      std::get<ast::ToStreamDict::TensorLike>(tensor_dict().node).spec};
}

TEST(ValueMap, MappedArraysReadNothingUntilAnElementIsAsked) {
  int reads = 0;
  auto source = containers::DelayedArray<Value>(
      containers::Dims{3}, containers::array_producer<Value>([&reads](containers::Index i) {
        ++reads;
        return I(static_cast<std::int64_t>(i[0]));
      }));
  auto mapped = eval_map(tensor_map(), times_ten(), tensor_value(source));
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(reads, 0);
  // Asking for index 1 reads the source once, and the 1 found there becomes 10.
  const std::size_t one[] = {1};
  EXPECT_EQ(text(mapped->as<Tensor>().array.at(one)), "10");
  EXPECT_EQ(reads, 1);

  // Read as a stream, a tensor gives a mapped stream, not a tensor.
  auto streamed = eval_map(typing::FunctorDict::Stream{ast::Rc<ast::ToStreamDict>(tensor_dict())},
                           times_ten(), tensor_value(source));
  EXPECT_EQ(map_listed(*streamed), "0, 10, 20");
  EXPECT_EQ(map_listed(*eval_map(stream_map(), times_ten(), I(3))), "0, 10, 20");
}

TEST(ValueMap, FailuresAndNeutralOperands) {
  struct Case {
    std::string result;
    std::string expected;
  };
  // The first row has a wrong function and a wrong operand, and the error names Lam, so the
  // function's error takes precedence. A neutral function does not hide a bad operand: the tensor
  // map still rejects 2. Read as a natural number, the same 2 is valid, and the map stays
  // deferred.
  const std::vector<Case> cases = {
      {text(eval_map(tensor_map(), I(1), I(2))),
       "error: Could not convert value from integer to Lam"},
      {text(eval_map(tensor_map(), times_ten(), I(2))),
       "error: Could not convert value from integer to Tensor"},
      {text(eval_map(typing::FunctorDict::TotalDict{}, times_ten(), I(2))),
       "error: Could not convert value from integer to Dict"},
      {text(combine_values_b(unknown(), failing(), typing::FilterDict{natural_dict()})),
       "error: Internal error: boom."},
      {text(eval_map(tensor_map(), unknown(), I(2))),
       "error: Could not convert value from integer to Tensor"},
      {text(eval_map(stream_map(), unknown(), I(2))), "map operation"},
      {text(combine_values_b(I(1), unknown(), typing::FilterDict{natural_dict()})),
       "error: Could not convert value from integer to Lam"},
      {text(combine_values_c(times_ten(), unknown(),
                             typing::FlatMapDict{natural_dict(), natural_dict()})),
       "stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected);
}

TEST(ValueMap, FilterAndFlatMapBuildStreams) {
  Value even =
      make_lam([](Value v) { return bool_value(v.as<Constant>().number.as_integer() % 2 == 0); });
  EXPECT_EQ(map_listed(*combine_values_b(even, I(5), typing::FilterDict{natural_dict()})),
            "0, 2, 4");
  // The identity works as a flat map function because its result is itself read as a natural
  // number. From 4 come 0, 1, 2 and 3, which expand to nothing, then 0, then 0, 1, then 0, 1, 2.
  Value upto = make_lam([](Value v) { return v; });
  EXPECT_EQ(map_listed(
                *combine_values_c(upto, I(4), typing::FlatMapDict{natural_dict(), natural_dict()})),
            "0, 0, 1, 0, 1, 2");
}

PatternDict write_slot(std::uint64_t slot) { return PatternDict::WriteTo{slot, natural_type()}; }

std::string slots_text(const EvalResult<std::vector<Value>>& slots) {
  if (!slots) return "error: " + message(slots.error());
  std::string out;
  for (const Value& v : *slots) {
    std::string one = text(v);
    // A tensor is written as its rank, then its element when it has just one, or else its length:
    // a rank-0 tensor holding 5 gives tensor0:5, and a row of three gives tensor1:3.
    if (v.is<Tensor>()) {
      const auto& a = v.as<Tensor>().array;
      one = "tensor" + std::to_string(a.ndim()) + ":" +
            (a.len() == 1 ? text(*a.get({})) : std::to_string(a.len()));
    }
    out += (out.empty() ? "" : " | ") + one;
  }
  return out;
}

TEST(PatternBinding, BindsComponentsIntoSlots) {
  const PatternDict pair = PatternDict::Tuple{{write_slot(0), write_slot(1)}};
  // The discarded position takes up the 3 of (1, (2, 3)) without using a slot, which leaves 1 | 2.
  const PatternDict nested = PatternDict::Tuple{
      {write_slot(0), PatternDict::Tuple{{write_slot(1), PatternDict::Discard{}}}}};
  auto row = containers::from_vec<Value>({I(5), I(7)});
  auto grid = containers::DelayedArray<Value>(
      containers::Dims{2, 3}, containers::array_producer<Value>([](containers::Index i) {
        return I(static_cast<std::int64_t>(10 * i[0] + i[1]));
      }));
  struct Case {
    Value argument;
    std::uint64_t slots;
    PatternDict pattern;
    std::string expected;
  };
  // Components beyond the pattern are ignored, so (3, 4, 5) binds 3 and 4, while a slot whose
  // component is absent holds false, as in (3) giving 3 | false. A tensor is split along its first
  // axis: the 2 x 3 grid fills two slots with rows of three. An error component matched against a
  // nested tuple pattern fails the whole binding.
  const std::vector<Case> cases = {
      {failing(), 1, write_slot(0), "error: Internal error: boom."},
      {tuple_value({I(3), I(4)}), 2, pair, "3 | 4"},
      {tuple_value({I(3), I(4), I(5)}), 2, pair, "3 | 4"},
      {tuple_value({I(3)}), 2, pair, "3 | false"},
      {tuple_value({I(1), tuple_value({I(2), I(3)})}), 2, nested, "1 | 2"},
      {tensor_value(row), 2, PatternDict::Tensor{{write_slot(0), write_slot(1)}},
       "tensor0:5 | tensor0:7"},
      {tensor_value(grid), 2, PatternDict::Tensor{{write_slot(0), write_slot(1)}},
       "tensor1:3 | tensor1:3"},
      {S("s"), 2, PatternDict::Tensor{{write_slot(0), write_slot(1)}},
       "error: Could not convert value from string to Tensor"},
      {I(1), 2, pair, "error: Could not convert value from integer to Tuple"},
      {tuple_value({failing(), I(2)}), 3,
       PatternDict::Tuple{{PatternDict::Tuple{{write_slot(0)}}, write_slot(2)}},
       "error: Internal error: boom."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(slots_text(bind_value_to_pattern(c.argument, c.slots, c.pattern)), c.expected)
        << text(c.argument);
}

TEST(PatternBinding, JaggedRowsAndNeutralArguments) {
  auto rows =
      *containers::jagged_from_rows<Value>({containers::jagged_from_values<Value>({I(1), I(2)}),
                                            containers::jagged_from_values<Value>({I(3)})});
  auto bound = bind_value_to_pattern(jagged_value(rows), 2,
                                     PatternDict::Jagged{{write_slot(1), write_slot(0)}});
  // The slots are written crosswise: the first row, of length 2, goes to slot 1 and the second, of
  // length 1, to slot 0.
  ASSERT_TRUE(bound.has_value());
  EXPECT_EQ((*bound)[1].as<JaggedArray>().array.node_at({}).len, 2u);
  EXPECT_EQ((*bound)[0].as<JaggedArray>().array.node_at({}).len, 1u);

  // A neutral argument: slot k is its subscript by k, whatever its length will be.
  auto deferred = bind_value_to_pattern(
      unknown(), 3, PatternDict::Tuple{{write_slot(0), write_slot(1), write_slot(2)}});
  ASSERT_TRUE(deferred.has_value());
  for (std::int64_t k = 0; k < 3; ++k) {
    const auto& term = *(*deferred)[k].as<Neutral>().term;
    const auto& sub = std::get<NeutralTerm::Subscript>(term.node);
    EXPECT_TRUE(sub.receiver.is<Neutral>());
    ASSERT_EQ(sub.indices.size(), 1u);
    EXPECT_EQ(text(sub.indices[0]), std::to_string(k));
  }
  // One slot at 0: the argument itself, even when neutral.
  auto whole = bind_value_to_pattern(unknown(7), 1, write_slot(0));
  // The level passed to unknown identifies the variable, so finding 7 again shows that no
  // subscript was wrapped around it.
  EXPECT_EQ(std::get<NeutralTerm::Var>((*whole)[0].as<Neutral>().term->node).level, 7u);
}

}  // namespace
}  // namespace bq::values
