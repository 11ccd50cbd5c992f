/*
 * Checks mapping and rolling on values, mostly through the text of a result or its error. The map
 * test counts reads of a lazy tensor to show that elements are produced on access, then covers
 * dictionary, stream, failing and neutral operands. The roll test walks a table of offsets and
 * ends with a neutral offset, whose result keeps the tensor and the axis for later.
 */
#include "values/value_map_roll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_builders.h"
#include "values/value_debug.h"
#include "values/value_equality.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)

Value twice() {
  return make_lam([](Value v) {
    if (!v.is<Constant>()) return failing("not a number");
    return I(2 * v.as<Constant>().number.as_integer());
  });
}

std::string rolled_at(const EvalResult<Value>& r, std::size_t i) {
  if (!r) return "error: " + message(r.error());
  const std::size_t index[] = {i};
  return text(*r->as<Tensor>().array.get(index));
}

TEST(MapOnValues, AppliesTheFunctionWhenAnElementIsRead) {
  const typing::FunctorDict on_tensor = typing::FunctorDict::TensorLike{tensor_dict_spec()};
  int reads = 0;
  const Value counted = tensor_value(containers::DelayedArray<Value>(
      containers::Dims{3}, containers::array_producer<Value>([&reads](containers::Index i) {
        ++reads;
        return I(static_cast<std::int64_t>(i[0]) + 10);
      })));
  const EvalResult<Value> mapped = eval_map(on_tensor, twice(), counted);
  ASSERT_TRUE(mapped);
  // Mapping alone must not touch the source. Reading index 1 then produces 11 once, doubled to 22.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(rolled_at(mapped, 1), "22");
  EXPECT_EQ(reads, 1);

  const EvalResult<Value> over_dict =
      eval_map(typing::FunctorDict::TotalDict{}, twice(), dict({{key("a"), I(4)}}));
  ASSERT_TRUE(over_dict);
  EXPECT_EQ(text(over_dict->as<Dict>().dict.get(key("a"))), "8");

  const EvalResult<Value> as_stream =
      eval_map(typing::FunctorDict::Stream{ast::Rc<ast::ToStreamDict>::make(tensor_dict())},
               twice(), ints({1, 2}));
  ASSERT_TRUE(as_stream);
  EXPECT_EQ(as_stream->as<Stream>().form->kind(), StreamForm::Kind::Map);

  EXPECT_EQ(text(eval_map(on_tensor, I(1), ints({1}))),
            "error: Could not convert value from integer to Lam");
  // The function is neutral here, yet the failure held by the operand still comes out instead of a
  // deferred map.
  EXPECT_EQ(
      text(eval_map(typing::FunctorDict::Stream{ast::Rc<ast::ToStreamDict>::make(tensor_dict())},
                    unknown(), failing("gone"))),
      "error: Internal error: gone.");
  EXPECT_EQ(value_kind_name(*eval_map(on_tensor, unknown(), ints({1}))), "map operation");
}

TEST(RollOnValues, RotatesAlongTheAxis) {
  struct Row {
    std::int64_t offset;
    std::vector<std::string> expected;
  };
  // Element i of the result comes from (i - offset) mod 4, so offset 5 acts like 1 and -1 puts 20
  // first. The smallest int64 is a multiple of 4 and leaves the order alone; it has no positive
  // counterpart in the type, so negating it would overflow.
  const std::vector<Row> rows = {
      {1, {"40", "10", "20", "30"}},
      {-1, {"20", "30", "40", "10"}},
      {5, {"40", "10", "20", "30"}},
      {std::numeric_limits<std::int64_t>::min(), {"10", "20", "30", "40"}},
  };
  for (const Row& row : rows) {
    const EvalResult<Value> rolled = eval_roll(ints({10, 20, 30, 40}), I(row.offset), std::nullopt);
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(rolled_at(rolled, i), row.expected[i]) << row.offset;
  }
  EXPECT_EQ(rolled_at(eval_roll(ints({10, 20, 30}), F(2.0), std::nullopt), 0), "20");
  EXPECT_EQ(text(eval_roll(ints({10}), F(2.5), std::nullopt)),
            "error: Could not convert value from floating point number 2.5 to i64");
  EXPECT_TRUE(values_equal(*eval_roll(tensor({}, {I(7)}), I(3), std::nullopt), tensor({}, {I(7)})));
  const EvalResult<Value> stuck = eval_roll(ints({1, 2}), unknown(), 0);
  ASSERT_TRUE(stuck);
  // Only the offset is neutral, so it sits on the right of the pair and the tensor stays as the
  // concrete left side.
  const auto& roll = std::get<NeutralTerm::Roll>(stuck->as<Neutral>().term->node);
  EXPECT_EQ(roll.axis, std::optional<std::uint64_t>(0));
  EXPECT_TRUE(std::get<NeutralPair::NeutralRight>(roll.operands.node).left.is<Tensor>());
}

}  // namespace
}  // namespace bq::values
