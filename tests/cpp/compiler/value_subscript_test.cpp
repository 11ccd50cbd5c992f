// Evaluated values as constraint subscript items and back; failing elements of arrays fail the
// conversion instead of hiding in a lazy producer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/namespace/constraint/value_subscript.h"
#include "containers/jagged_transforms.h"
#include "values/value_builders.h"

namespace bq::compiler {
namespace {

using values::bool_value;
using values::Constant;
using values::function_value;
using values::FunctionRepr;
using values::jagged_value;
using values::Number;
using values::Tensor;
using values::tuple_value;
using values::Value;
using values::test::F;
using values::test::failing;
using values::test::I;
using values::test::ints;
using values::test::jagged;
using values::test::S;
using values::test::stream_of;
using values::test::tensor;
using values::test::text;

// Folds success and failure into one string, so a table row needs a single expected text. The
// error prefix keeps a failure apart from an item that prints the same words.
std::string converted(Value v) {
  auto item = value_into_constraint_subscript_item(std::move(v));
  if (!item) return "error: " + values::test::message(item.error());
  return subscript_item_text(*item);
}

TEST(ValueIntoSubscriptItem, ByKind) {
  struct Case {
    std::string what;
    Value value;
    std::string text;
  };
  // A failure inside a container must surface with its own message, not one about the container:
  // the tuple holding 1 and the failure "inner" gives "error: Internal error: inner." Kinds that
  // have no subscript form name the kind in their message instead.
  const std::vector<Case> cases = {
      {"integer", I(3), "3"},
      {"float", F(2.5), "2.5"},
      {"text", S("a"), "\"a\""},
      {"truth value", bool_value(true), "true"},
      {"tuple", tuple_value({I(1), S("b")}), "1, \"b\""},
      {"constant function", function_value(FunctionRepr::constant(Number::integer(4))), "4"},
      {"tensor", ints({1, 2}), "DelayedArray(shape=[2], [1, 2])"},
      {"function of a variable", function_value(FunctionRepr::dec_var(0)),
       "error: Could not convert value from function of decision variable to SubscriptItem"},
      {"stream", stream_of({I(1)}), "error: Could not convert value from stream to SubscriptItem"},
      {"error value", failing("boom"), "error: Internal error: boom."},
      {"tuple with a failing item", tuple_value({I(1), failing("inner")}),
       "error: Internal error: inner."},
      {"tensor with a failing element", tensor({2}, {I(1), failing("element")}),
       "error: Internal error: element."},
      {"jagged array with a failing leaf",
       jagged_value(containers::map_elements(jagged({{1}, {2, 3}}),
                                             [](Value v) {
                                               // Leaves 1 and 2 pass through and 3, the last leaf
                                               // of the second row, becomes the failure, so the
                                               // conversion has to reach the end of the array to
                                               // report it.
                                               return v.as<Constant>().number.as_integer() == 3
                                                          ? failing("leaf")
                                                          : v;
                                             })),
       "error: Internal error: leaf."},
  };
  for (const Case& c : cases) EXPECT_EQ(converted(c.value), c.text) << c.what;
}

TEST(ValueIntoSubscriptItem, RoundTrip) {
  // The nested tuple checks that conversion recurses both ways, and the results are compared by
  // their printed text.
  const std::vector<Value> values = {I(3), F(0.5), S("s"), bool_value(false),
                                     tuple_value({I(1), tuple_value({S("x"), F(1.0)})})};
  for (const Value& v : values) {
    auto item = value_into_constraint_subscript_item(v);
    ASSERT_TRUE(item);
    EXPECT_EQ(text(subscript_item_into_value(*item)), text(v));
  }
  auto tensor_item = value_into_constraint_subscript_item(ints({4, 5, 6}));
  ASSERT_TRUE(tensor_item);
  Value back = subscript_item_into_value(*tensor_item);
  ASSERT_TRUE(back.is<Tensor>());
  // Index 2 is the last of the elements 4, 5 and 6, so an element is read back through the array
  // itself and not just its printed form.
  EXPECT_EQ(text(back.as<Tensor>().array.at(std::vector<std::size_t>{2})), "6");
  auto jagged_item = value_into_constraint_subscript_item(jagged_value(jagged({{1}, {2, 3}})));
  ASSERT_TRUE(jagged_item);
  // The jagged array goes from value to item, back to a value and to an item again; the two items
  // must print alike.
  EXPECT_EQ(subscript_item_text(*jagged_item),
            subscript_item_text(
                *value_into_constraint_subscript_item(subscript_item_into_value(*jagged_item))));
}

TEST(ZeroDimTensorElement, OnlyForArraysWithoutAxes) {
  // Shape [1] holds a single element but has one axis, so there is no result: the number of axes
  // decides, not the number of elements.
  EXPECT_EQ(zero_dim_tensor_element(ints({1}).as<Tensor>().array), std::nullopt);
  // An empty shape has no axes and exactly one element, here the 9.
  auto only = zero_dim_tensor_element(tensor({}, {I(9)}).as<Tensor>().array);
  ASSERT_TRUE(only);
  EXPECT_EQ(text(*only), "9");
}

}  // namespace
}  // namespace bq::compiler
