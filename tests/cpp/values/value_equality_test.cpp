/*
 * Checks that structural equality and hashing of values agree: pairs judged equal must also hash
 * alike. Two tests walk tables of named pairs, one of equal and one of unequal values, and print
 * the name of a pair that fails. Functions are compared through what their bodies return, which
 * the last test covers for a function inside a function.
 */
#include "values/value_equality.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_builders.h"
#include "values/value_hash.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)

// x -> x + k, as a lambda stuck on a neutral argument.
Value plus(std::int64_t k) {
  return make_lam([k](Value x) {
    // On a neutral argument the body returns an addition term that holds k, so plus(1) and plus(2)
    // can be told apart without calling them on numbers.
    if (x.is<Neutral>())
      return neutral_value(NeutralTerm{NeutralTerm::BinaryNumeric{
          {NeutralPair{NeutralPair::NeutralLeft{x.as<Neutral>().term, I(k)}},
           ast::BinaryNumericOp::Add}}});
    return I(x.as<Constant>().number.as_integer() + k);
  });
}

struct EqualityCase {
  std::string name;
  Value a;
  Value b;
};

TEST(ValueEquality, EqualValuesAreEqualAndHashAlike) {
  // The two errors carry different messages and still count as equal, and 3 equals 3.0 wherever it
  // sits, also as a tuple item, tensor element, dict value or slice bound.
  const std::vector<EqualityCase> cases = {
      {"integer and float", I(3), F(3.0)},
      {"signed zeros", F(-0.0), F(0.0)},
      {"errors", error_value(eval_error({diagnostics::CompilerErrorMessage::Impossible{"a"}})),
       error_value(eval_error({diagnostics::CompilerErrorMessage::Impossible{"b"}}))},
      {"lambdas by their body", plus(1), plus(1)},
      {"tuples", tuple_value({I(1), S("a")}), tuple_value({F(1.0), S("a")})},
      {"tensors", ints({1, 2}), tensor({2}, {F(1.0), I(2)})},
      {"dicts", dict({{key("a"), I(1)}}), dict({{key("a"), F(1.0)}})},
      {"empty dicts", dict({}), dict({})},
      {"slices", slice_value(std::nullopt, I(2), std::nullopt),
       slice_value(std::nullopt, F(2.0), std::nullopt)},
      {"streams",
       stream_value(StreamForm{StreamForm::Map{
           plus(1).as<Lam>(),
           std::make_shared<const StreamForm>(StreamForm{StreamForm::Range{0, 3}})}}),
       stream_value(StreamForm{StreamForm::Map{
           plus(1).as<Lam>(),
           std::make_shared<const StreamForm>(StreamForm{StreamForm::Range{0, 3}})}})},
  };
  for (const EqualityCase& c : cases) {
    EXPECT_TRUE(values_equal(c.a, c.b)) << c.name;
    // A hash taken from the raw bits would fail here, since -0.0 and 0.0 differ in their sign bit.
    EXPECT_EQ(hash_value(c.a), hash_value(c.b)) << c.name;
  }
}

TEST(ValueEquality, DifferentValuesAreUnequal) {
  // Entry order counts for dicts, and so does the kind of a key part: integer 1 is not the text
  // "1".
  const std::vector<EqualityCase> cases = {
      {"lambdas with other bodies", plus(1), plus(2)},
      {"tuple and tensor", tuple_value({I(1), I(2)}), ints({1, 2})},
      {"integer key part and text",
       dict({{containers::Subscript{{containers::SubscriptItem::integer(1)}}, I(0)}}),
       dict({{key("1"), I(0)}})},
      {"dict entries in another order", dict({{key("a"), I(1)}, {key("b"), I(2)}}),
       dict({{key("b"), I(2)}, {key("a"), I(1)}})},
      {"one differing dict value", dict({{key("a"), I(1)}}), dict({{key("a"), I(2)}})},
      {"tensor shapes", tensor({2, 1}, {I(1), I(2)}), ints({1, 2})},
      {"slices", slice_value(I(1), std::nullopt, std::nullopt),
       slice_value(std::nullopt, I(1), std::nullopt)},
      {"neutral sides", neutral_value(NeutralTerm{NeutralTerm::Var{0}}),
       neutral_value(NeutralTerm{NeutralTerm::Var{1}})},
  };
  for (const EqualityCase& c : cases) EXPECT_FALSE(values_equal(c.a, c.b)) << c.name;
  // Unequal values may share a hash, so the table leaves hashes out. This pair must differ
  // although both hold 1 and 2.
  EXPECT_NE(hash_value(tuple_value({I(1), I(2)})), hash_value(ints({1, 2})));
}

TEST(ValueEquality, NestedLambdasUseTheirOwnProbes) {
  // x -> (y -> x) and x -> (y -> y) differ only in which probe the inner body returns.
  const Value outer_var = make_lam([](Value x) { return make_lam([x](Value) { return x; }); });
  const Value inner_var = make_lam([](Value) { return make_lam([](Value y) { return y; }); });
  // With one shared probe for both levels, the two inner bodies would return the same term and
  // compare equal.
  EXPECT_FALSE(values_equal(outer_var, inner_var));
  EXPECT_NE(hash_value(outer_var), hash_value(inner_var));
  EXPECT_TRUE(values_equal(outer_var, outer_var));
}

}  // namespace
}  // namespace bq::values
