/*
 * Checks how instance data for a placeholder becomes a runtime value: scalars, dense arrays,
 * compact number arrays, jagged arrays and dictionaries. One scalar rule underlies them, and the
 * container tests check that shape, structure or keys survive around the converted elements.
 * Compact number arrays get a second kind of check: they are converted both directly and after
 * expansion into ordinary elements, and the two results must be indistinguishable by text and by
 * equality.
 */
#include "values/placeholder_to_value.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "value_test_helpers.h"
#include "values/value_equality.h"

namespace bq::values {
namespace {

using containers::SubscriptItem;
using model::DictKey;
using model::ElementValue;
using model::PlaceholderValue;
using namespace test;  // NOLINT(google-build-using-namespace)

ElementValue num(std::int64_t i) { return ElementValue::number(numbers::Number::integer(i)); }
ElementValue label(std::string s) {
  return ElementValue::label(SubscriptItem::string(std::move(s)));
}

// The kind is checked as well as the text because text alone is ambiguous: the number 7 and an
// integer label both print as bare digits, and a string label prints without quotes. An integer
// label must become a Constant, while a string label becomes a String. Tuples convert recursively,
// and an empty one stays a tuple.
TEST(InstanceScalarToValue, ConvertsEachScalarKind) {
  struct Case {
    ElementValue scalar;
    Value::Kind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {num(7), Value::Kind::Constant, "7"},
      {ElementValue::number(numbers::Number::floating(2.5)), Value::Kind::Constant, "2.5f"},
      {ElementValue::label(SubscriptItem::integer(4)), Value::Kind::Constant, "4"},
      {label("a"), Value::Kind::String, "a"},
      {ElementValue::tuple({num(1), label("a")}), Value::Kind::Tuple, "(1, a)"},
      {ElementValue::tuple({num(1), ElementValue::tuple({label("x"), num(2)})}), Value::Kind::Tuple,
       "(1, (x, 2))"},
      {ElementValue::tuple({}), Value::Kind::Tuple, "()"},
  };
  for (const Case& c : cases) {
    const Value v = instance_scalar_to_value(c.scalar);
    EXPECT_EQ(v.kind(), c.kind) << c.text;
    EXPECT_EQ(text(v), c.text);
  }
}

TEST(PlaceholderValueToValue, ScalarUsesTheScalarRule) {
  const Value v = placeholder_value_to_value(PlaceholderValue{PlaceholderValue::Scalar{num(3)}});
  EXPECT_EQ(text(v), "3");
}

TEST(PlaceholderValueToValue, ArrayBecomesATensorOfConvertedElements) {
  // The flat list fills the shape row by row, so in a 2 by 2 array index {1, 0} is flat position 1
  // * 2 + 0 = 2, the label "c", while {0, 1} is position 1, the number 2. Reading both
  // off-diagonal cells would expose a transposed result.
  auto array = model::ElementArray::from_shape_vec({2, 2}, {num(1), num(2), label("c"), num(4)});
  // Building from a shape can fail, so the result is asserted before it is dereferenced below.
  ASSERT_TRUE(array.has_value());
  const Value v = placeholder_value_to_value(PlaceholderValue{PlaceholderValue::Array{*array}});
  ASSERT_TRUE(v.is<Tensor>());
  const auto& tensor = v.as<Tensor>().array;
  EXPECT_EQ(std::vector<std::size_t>(tensor.shape().begin(), tensor.shape().end()),
            (std::vector<std::size_t>{2, 2}));
  const std::array<std::size_t, 2> at10{1, 0};
  const std::array<std::size_t, 2> at01{0, 1};
  EXPECT_EQ(text(tensor.at(at10)), "c");
  EXPECT_EQ(text(tensor.at(at01)), "2");
}

// With no elements to count, the 3 can come only from the shape itself, so it must be carried over
// rather than worked out from the contents.
TEST(PlaceholderValueToValue, EmptyArrayKeepsItsShape) {
  auto array = model::ElementArray::from_shape_vec({0, 3}, {});
  ASSERT_TRUE(array.has_value());
  const Value v = placeholder_value_to_value(PlaceholderValue{PlaceholderValue::Array{*array}});
  const auto& shape = v.as<Tensor>().array.shape();
  EXPECT_EQ(std::vector<std::size_t>(shape.begin(), shape.end()), (std::vector<std::size_t>{0, 3}));
}

// The numbers mix integers with floats and include the smallest int64, negative zero and infinity,
// values where a shared storage form could lose the type, the sign or the exact digits. Elements
// are compared one by one before the whole tensors, so a mismatch is reported with the element's
// text.
TEST(PlaceholderValueToValue, CompactNumbersReadLikeTheArrayOfTheirElements) {
  using N = numbers::Number;
  const std::vector<N> numbers{N::integer(std::numeric_limits<std::int64_t>::min()),
                               N::floating(-0.0),
                               N::floating(std::numeric_limits<double>::infinity()),
                               N::integer(4),
                               N::floating(0.5),
                               N::integer(6)};
  const model::NumberArray compact = model::NumberArray::from_numbers({2, 3}, numbers);
  const Value fast =
      placeholder_value_to_value(PlaceholderValue{PlaceholderValue::Numbers{compact}});
  const Value slow = placeholder_value_to_value(
      PlaceholderValue{PlaceholderValue::Array{model::number_array_elements(compact)}});
  ASSERT_TRUE(fast.is<Tensor>());
  const auto& tensor = fast.as<Tensor>().array;
  EXPECT_EQ(std::vector<std::size_t>(tensor.shape().begin(), tensor.shape().end()),
            (std::vector<std::size_t>{2, 3}));
  tensor.for_each_indexed([&](containers::Index index, const Value& element) {
    const Value expected = slow.as<Tensor>().array.at(index);
    EXPECT_EQ(text(element), text(expected));
    EXPECT_TRUE(values_equal(element, expected)) << text(element);
    return true;
  });
  EXPECT_TRUE(values_equal(fast, slow));
  EXPECT_EQ(text(fast), text(slow));
}

// The compact form can be recovered from a tensor only when that tensor was converted from it. A
// tensor of equal elements built the ordinary way gives null, and so does the result of map_array,
// even though the mapping returns each value unchanged.
TEST(PlaceholderValueToValue, CompactNumbersAreFoundOnlyBehindTheirOwnTensor) {
  const std::vector<numbers::Number> numbers{numbers::Number::integer(1),
                                             numbers::Number::integer(2)};
  const model::NumberArray compact = model::NumberArray::from_numbers({2}, numbers);
  const Value fast =
      placeholder_value_to_value(PlaceholderValue{PlaceholderValue::Numbers{compact}});
  const model::NumberArray* found = compact_numbers(fast.as<Tensor>().array);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, compact);
  const Value slow = placeholder_value_to_value(
      PlaceholderValue{PlaceholderValue::Array{model::number_array_elements(compact)}});
  EXPECT_EQ(compact_numbers(slow.as<Tensor>().array), nullptr);
  const auto derived = containers::map_array(fast.as<Tensor>().array, [](Value v) { return v; });
  EXPECT_EQ(compact_numbers(derived), nullptr);
}

TEST(PlaceholderValueToValue, JaggedArrayKeepsItsStructure) {
  using Tree = containers::NestedVec<ElementValue>;
  // Row 0 has one element and row 1 has two, so {1, 1} exists while {0, 1} does not. The 2 passed
  // with the tree is its depth, which the converted array must report.
  Tree tree = Tree::rows({Tree::rows({Tree::element(num(1))}),
                          Tree::rows({Tree::element(label("b")), Tree::element(num(3))})});
  const Value v = placeholder_value_to_value(model::make_jagged_value({std::move(tree), 2}));
  ASSERT_TRUE(v.is<JaggedArray>());
  const auto& jagged = v.as<JaggedArray>().array;
  EXPECT_EQ(jagged.depth(), 2u);
  const std::array<std::uint64_t, 2> at11{1, 1};
  const std::array<std::uint64_t, 2> at10{1, 0};
  const std::array<std::uint64_t, 2> at01{0, 1};
  EXPECT_EQ(text(*jagged.leaf_at(at11)), "3");
  EXPECT_EQ(text(*jagged.leaf_at(at10)), "b");
  EXPECT_FALSE(jagged.leaf_at(at01).has_value());
}

// A key tuple of one item is found by the plain one-item subscript, so "x" reaches the entry
// stored under a one-tuple. Longer keys must match in full: 2 alone does not find (2, "y"), and
// (1, 1) does not find 1.
TEST(PlaceholderValueToValue, DictionaryLooksUpPlainAndTupleKeys) {
  model::DictValueMap entries;
  entries.insert(DictKey::prim(SubscriptItem::integer(1)), num(10));
  entries.insert(DictKey::tuple({SubscriptItem::string("x")}), label("one-tuple"));
  entries.insert(DictKey::tuple({SubscriptItem::integer(2), SubscriptItem::string("y")}),
                 ElementValue::tuple({num(5), num(6)}));
  const Value v = placeholder_value_to_value(model::make_dict_value(std::move(entries)));
  ASSERT_TRUE(v.is<Dict>());
  const auto& dict = v.as<Dict>().dict;
  ASSERT_EQ(dict.keys.shape()[0], 3u);
  // Index 2 is the last entry inserted, the two-item key, so this also relies on keys keeping
  // insertion order.
  const std::array<std::size_t, 1> third{2};
  EXPECT_EQ(dict.keys.at(third).items.size(), 2u);

  struct Case {
    containers::Subscript key;
    std::string text;  // empty: absent
  };
  const std::vector<Case> cases = {
      {{{SubscriptItem::integer(1)}}, "10"},
      {{{SubscriptItem::string("x")}}, "one-tuple"},
      {{{SubscriptItem::integer(2), SubscriptItem::string("y")}}, "(5, 6)"},
      {{{SubscriptItem::integer(2)}}, ""},
      {{{SubscriptItem::integer(1), SubscriptItem::integer(1)}}, ""},
  };
  for (const Case& c : cases) {
    // Presence is asserted first, so get is called only for keys that are there. Since an empty
    // text marks absence, no case can expect an entry that prints as nothing.
    ASSERT_EQ(dict.contains(c.key), !c.text.empty()) << c.text;
    if (!c.text.empty()) {
      EXPECT_EQ(text(dict.get(c.key)), c.text);
    }
  }
}

}  // namespace
}  // namespace bq::values
