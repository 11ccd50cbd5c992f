// Keys of dictionary instance data: conversion from numbers, texts, map identity, and the
// checks against declared key sets with their exact texts.
#include <gtest/gtest.h>

#include <limits>

#include "model/instance_data/key_checks.h"
#include "model/model_builders.h"
#include "tree_source.h"

namespace bq::model {
namespace {

using testing::key;

TEST(DictKeyTest, NumbersBecomeKeysOnlyWhenIntegralAndHeldExactly) {
  using numbers::Number;
  const double inf = std::numeric_limits<double>::infinity();
  // The lower limit -2^63 is exact both as a double and as a 64-bit integer, so it converts. 2^63
  // is one more than the largest 64-bit integer, yet that integer rounds to 2^63 as a double, so a
  // limit check done with <= on doubles would let it in. Negative zero loses its sign and becomes
  // 0.
  const struct {
    Number input;
    std::string expected;
  } cases[] = {
      {Number::integer(3), "3"},
      {Number::floating(3.0), "3"},
      {Number::floating(-0.0), "0"},
      {Number::floating(-9223372036854775808.0), "-9223372036854775808"},
      {Number::floating(2.5), "none"},
      {Number::floating(inf), "none"},
      {Number::floating(-inf), "none"},
      // Beyond 64 bits the key would collide with the largest one.
      {Number::floating(1e19), "none"},
      {Number::floating(9223372036854775808.0), "none"},
  };
  for (const auto& c : cases) {
    // An empty result means the number cannot be a key; the table writes this as "none".
    auto k = convert_python_key(c.input);
    EXPECT_EQ(k ? dict_key_text(*k) : "none", c.expected) << numbers::number_text(c.input);
  }
}

TEST(DictKeyTest, TextsAndIdentity) {
  const DictKey mixed = DictKey::tuple({DictKeyElement::integer(1), DictKeyElement::string("a")});
  EXPECT_EQ(dict_key_text(mixed), "(1, \"a\")");
  // The plain text drops the quotes round strings, so a string "1" and the integer 1 look alike in
  // it. dict_key_text keeps them apart.
  EXPECT_EQ(key_plain_text(mixed), "(1, a)");
  EXPECT_EQ(support::debug_string(mixed), "Tuple([Integer(1), String(\"a\")])");
  EXPECT_EQ(support::debug_string(key(3)), "Prim(Integer(3))");
  // Naming the vector type makes a tuple key with one component. key(2) would be a primitive key,
  // and the parentheses in the text show the difference.
  EXPECT_EQ(dict_key_text(key(std::vector<std::int64_t>{2})), "(2)");
  EXPECT_EQ(dict_key_text(DictKey::tuple({})), "()");
  // The quote inside the string is escaped with a backslash, so the result reads as one quoted
  // literal.
  EXPECT_EQ(dict_key_text(key("x\"y")), "\"x\\\"y\"");

  // The integer 1, the string "1" and the tuple (1) must count as three keys. A comparison by
  // plain content would merge some of them.
  support::OrderedMap<DictKey, int, DictKeyHash> map;
  map.insert(key(1), 0);
  map.insert(key("1"), 1);
  map.insert(key(std::vector<std::int64_t>{1}), 2);
  EXPECT_EQ(map.size(), 3u);
  // The lookup uses a newly built key, so equality and hash must both go by content.
  EXPECT_EQ(*map.find(key(std::vector<std::int64_t>{1})), 2);
}

// Supplies a symbolic size N and a label table that defines K but not L, so that the cases can
// reach the error for an undefined label.
class KeyCheckTest : public ::testing::Test {
 protected:
  KeyCheckTest() {
    // N has to be declared before the expression below can refer to it.
    testing::declare(ns_, testing::placeholder_args("N", ast::ScalarKind::Natural));
    typing::TypingEnv env = ns_.typing_env();
    // std::get throws if the expression was not accepted, so no test runs with an empty bound_.
    bound_ = std::get<typing::StaticNaturalExpression>(
        typing::new_static_natural_expression(env, typing::testing_latex::var("N")));
    auto values = std::make_shared<CategoryLabelValues>();
    // K mixes a string and an integer, so keys of both kinds are valid members. "x" goes in first,
    // yet the expected message lists `1` before `x`.
    values->insert(DictKeyElement::string("x"));
    values->insert(DictKeyElement::integer(1));
    labels_.insert(support::Symbol::intern("K"), values);
  }
  DictKeyKind range() const { return DictKeyKind{DictKeyKind::RangeNat{*bound_}}; }

  Namespace ns_;
  // Stays empty until the constructor body has declared N; range() dereferences it without a
  // check.
  std::optional<typing::StaticNaturalExpression> bound_;
  CategoryLabelTable labels_;
};

DictKeyKind scalar_kind(ScalarKeyKind k) { return DictKeyKind{DictKeyKind::Scalar{k}}; }
DictKeyKind literal_keys(std::vector<const char*> names) {
  std::vector<support::Symbol> symbols;
  for (const char* n : names) symbols.push_back(support::Symbol::intern(n));
  return DictKeyKind{DictKeyKind::Literal{ast::Variants(symbols)}};
}
// Only the name is stored in the kind. The values come from the label table passed to the check,
// so a name missing there is found only at that point.
DictKeyKind label_keys(const char* name) {
  return DictKeyKind{DictKeyKind::CategoryLabel{support::Symbol::intern(name)}};
}
// one and many differ in more than count: many({natural}) declares a tuple with one component and
// refuses the primitive key 1, whereas one(natural) refuses every tuple.
DictKeysSpec one(DictKeyKind kind) { return DictKeysSpec{KeyKinds<DictKeyKind>{std::move(kind)}}; }
DictKeysSpec many(std::vector<DictKeyKind> kinds) {
  return DictKeysSpec{KeyKinds<DictKeyKind>{std::move(kinds)}};
}

TEST_F(KeyCheckTest, KeysAgainstDeclaredKinds) {
  const DictKeyKind natural = scalar_kind(ScalarKeyKind::Natural);
  const std::string cannot = "Could not convert value from ";
  // The literals are declared as b, a. Messages about allowed values list them sorted, as a, b,
  // while the type text Literal[b, a] keeps the declared order. For the key (1, -2) the message
  // names just the failing component, -2.
  const struct {
    DictKeysSpec spec;
    DictKey key;
    std::string expected;
  } cases[] = {
      {one(literal_keys({"b", "a"})), key("a"), "ok"},
      {one(literal_keys({"b", "a"})), key("c"),
       "Value `c` is out of the valid range: one of `a`, `b`"},
      {one(literal_keys({"b", "a"})), key(3),
       cannot + "integer key `3` to string key in [`a`, `b`]"},
      {many({natural, natural}), key({1, 2, 3}),
       cannot + "key (1, 2, 3) to tuple key with 2 components"},
      {many({natural, natural}), key(1), cannot + "key 1 to tuple key with 2 components"},
      {many({natural}), key(1), cannot + "key 1 to tuple key with 1 components"},
      {many({natural, natural}), key({1, -2}),
       "Value `-2` is out of the valid range: natural number key"},
      {one(natural), key({1, 2}), cannot + "tuple key `(1, 2)` to primitive key of type natural"},
      {one(literal_keys({"b", "a"})), key(std::vector<std::int64_t>{1}),
       cannot + "tuple key `(1)` to primitive key of type Literal[b, a]"},
      {one(label_keys("K")), key(std::vector<std::int64_t>{1}),
       cannot + "tuple key `(1)` to primitive key of type CategoryLabel(K)"},
      {one(scalar_kind(ScalarKeyKind::Binary)), key(2),
       "Value `2` is out of the valid range: binary number key"},
      {one(scalar_kind(ScalarKeyKind::Integer)), key(-5), "ok"},
      {one(natural), key("a"), cannot + "key `a` to natural key"},
      {one(DictKeyKind{DictKeyKind::String{}}), key("a"), "ok"},
      {one(DictKeyKind{DictKeyKind::String{}}), key(3), cannot + "integer key `3` to string key"},
      {one(label_keys("K")), key("x"), "ok"},
      {one(label_keys("K")), key(1), "ok"},
      {one(label_keys("K")), key(2), "Value `2` is out of the valid range: one of `1`, `x`"},
      {one(label_keys("L")), key("x"),
       cannot + "key `x` to category label key for undefined label `L`"},
  };
  for (const auto& c : cases) {
    // A KeyCheck converts to true when the key is accepted and otherwise carries the conversion
    // error.
    KeyCheck checked = check_dict_key_against_type(c.spec, labels_, c.key);
    EXPECT_EQ(checked ? "ok" : ast::conversion_error_message(checked.error()), c.expected)
        << dict_key_text(c.key);
  }
}

TEST_F(KeyCheckTest, NaturalRangesRefuseNegativesAndTextsButNotLargeKeys) {
  // N is an expression without a value here, so there is no upper limit to compare with. That is
  // why 1000000 passes while -1, below any natural range, is refused.
  const TotalDictKeysSpec spec{
      KeyKinds<TotalDictKeyKind>{TotalDictKeyKind{DictKeyKind::RangeNat{*bound_}}}};
  auto text = [&](const DictKey& k) {
    KeyCheck checked = check_dict_key_against_type(spec, labels_, k);
    return checked ? "ok" : ast::conversion_error_message(checked.error());
  };
  EXPECT_EQ(text(key(-1)), "Value `-1` is out of the valid range: Natural number less than N");
  EXPECT_EQ(text(key(1000000)), "ok");
  EXPECT_EQ(text(key("a")), "Could not convert value from key `a` to natural number less than N");
  // Compares the error as a structure instead of as text, and calls the check for a single
  // component directly.
  EXPECT_EQ(check_primitive_key(range(), labels_, DictKeyElement::integer(-3)).error(),
            ast::ConversionError(
                ast::ConversionError::ValueOutOfRange{"-3", "Natural number less than N"}));
}

}  // namespace
}  // namespace bq::model
