/*
 * Tests the operations on a value that can be a constant, a tuple, a tensor or a jagged array:
 * equality, hashing, debug text and JSON. Tensors and jagged arrays compute their elements on
 * demand, so the helpers build them from plain vectors first. Equality and hashing are checked on
 * the same pairs because values that compare equal must hash alike to work as keys. The two text
 * forms have different rules and are compared literally.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "containers/delayed_jagged.h"
#include "containers/subscript_value.h"
#include "support/debug_writer.h"

namespace bq::containers {
namespace {

using SV = SubscriptValue;

// The items must be in row-major order and as many as the shape calls for, since the producer
// indexes them without a bounds check. It shares ownership of the data, so the returned value can
// outlive this call.
SV tensor(Dims shape, std::vector<SV> items) {
  auto data = std::make_shared<const std::vector<SV>>(std::move(items));
  // The producer needs its own copy of the lengths because the shape itself is moved into the
  // array.
  Dims dims = shape;
  return {SV::Tensor{DelayedArray<SV>(std::move(shape), array_producer<SV>([data, dims](Index i) {
                                        std::size_t flat = 0;
                                        // For lengths {2, 3} and index {1, 2} the offset goes
                                        // 0*2+1 = 1, then 1*3+2 = 5. A scalar has no axes, so the
                                        // loop does not run and item 0 is used.
                                        for (std::size_t a = 0; a < i.size(); ++a)
                                          flat = flat * dims[a] + i[a];
                                        return (*data)[flat];
                                      }))}};
}

// The depth is fixed at 2, one level for the rows and one for their leaves, so an empty inner list
// is still a row of its own.
SV jagged_value(std::vector<std::vector<std::int64_t>> lists) {
  std::vector<NestedVec<SV>> rows;
  for (const auto& list : lists) {
    std::vector<NestedVec<SV>> leaves;
    for (std::int64_t v : list) leaves.push_back(NestedVec<SV>::element(SV::integer(v)));
    rows.push_back(NestedVec<SV>::rows(std::move(leaves)));
  }
  return {SV::JaggedArray{jagged_from_nested_vec(std::make_shared<const JaggedArray<SV>>(
      JaggedArray<SV>{NestedVec<SV>::rows(std::move(rows)), 2}))}};
}

std::size_t hash(const SV& v) { return SubscriptValueHash{}(v); }

std::string json(const SV& v) {
  std::string out;
  serialize_value_json(v, out);
  return out;
}

// Integers and floats compare by numeric value, so 2 equals 2.0 and the two zeros are equal, but
// strings and booleans never equal a number here. Shape counts as well: six zeros as 2x3 differ
// from six zeros as 3x2.
TEST(SubscriptValue, EqualityAndHashAgree) {
  struct Case {
    SV a, b;
    bool equal;
  };
  const std::vector<Case> cases{
      {SV::integer(2), SV::floating(2.0), true},
      {SV::floating(0.0), SV::floating(-0.0), true},
      {SV::string("1"), SV::integer(1), false},
      {SV::boolean(true), SV::integer(1), false},
      {SV{SV::Tuple{{SV::integer(1)}}}, SV{SV::Tuple{{SV::integer(1), SV::integer(2)}}}, false},
      {SV{SV::Tuple{{SV::integer(1), SV::string("a")}}},
       SV{SV::Tuple{{SV::floating(1.0), SV::string("a")}}}, true},
      {tensor(Dims{2, 3}, std::vector<SV>(6, SV::integer(0))),
       tensor(Dims{3, 2}, std::vector<SV>(6, SV::integer(0))), false},
      {tensor(Dims{2}, {SV::integer(1), SV::integer(2)}),
       tensor(Dims{2}, {SV::floating(1.0), SV::integer(2)}), true},
      {jagged_value({{1, 2}, {3}}), jagged_value({{1, 2}, {3}}), true},
      {jagged_value({{1, 2}, {3}}), jagged_value({{1}, {2, 3}}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(subscript_value_eq(c.a, c.b), c.equal)
        << support::debug_string(c.a) << " " << support::debug_string(c.b);
    if (c.equal) {
      EXPECT_EQ(hash(c.a), hash(c.b)) << support::debug_string(c.a);
    } else {
      // Unequal values may collide in general; this holds for the pairs listed, and shows that
      // kind, shape and row splits reach the hash.
      EXPECT_NE(hash(c.a), hash(c.b)) << support::debug_string(c.a);
    }
  }
  // An empty tensor feeds its kind, axis count and lengths only.
  ByteHasher expected;
  // The order is the kind number 4, then 2 axes, then the lengths 2 and 0. No element follows,
  // because a zero length leaves none.
  expected.write_u64(4);
  expected.write_u64(2);
  expected.write_u64(2);
  expected.write_u64(0);
  ByteHasher got;
  subscript_value_hash(tensor(Dims{2, 0}, {}), got);
  EXPECT_EQ(got.finish(), expected.finish());
}

TEST(SubscriptValue, DebugForms) {
  EXPECT_EQ(support::debug_string(SV::integer(3)), "Constant(Integer(3))");
  EXPECT_EQ(support::debug_string(SV{SV::Tuple{{SV::string("a"), SV::boolean(true)}}}),
            "Tuple([String(\"a\"), Bool(true)])");
  // The debug text evaluates the delayed elements and prints each with its own kind, so integer
  // and float stay distinguishable.
  EXPECT_EQ(support::debug_string(tensor(Dims{2}, {SV::integer(1), SV::floating(0.5)})),
            "Tensor(DelayedArray(shape=[2], [Constant(Integer(1)), Constant(Float(0.5))]))");
  EXPECT_EQ(support::debug_string(jagged_value({{1}, {}})),
            "JaggedArray(JaggedArray { data: [[Constant(Integer(1))], []], dim: 2 })");
}

TEST(SubscriptValue, JsonTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    SV value;
    std::string text;
  };
  // Tuples become plain JSON arrays, while tensors become a record with v, dim and flat data.
  // Jagged arrays keep their nesting under data, which comes before dim, and carry no v.
  const std::vector<Case> cases{
      {SV::integer(-3), "-3"},
      {SV::floating(2.5), "2.5"},
      {SV::floating(2.0), "2.0"},
      {SV::floating(-0.0), "-0.0"},
      {SV::floating(inf), "null"},
      {SV::floating(1e15), "1000000000000000.0"},
      {SV::floating(1e16), "1e+16"},
      {SV::floating(0.00001), "0.00001"},
      {SV::floating(0.000001), "1e-6"},
      {SV::floating(1.5e-7), "1.5e-7"},
      {SV::string("q\"t\t\x01"), R"("q\"t\t\u0001")"},
      {SV{SV::Tuple{{SV::integer(1), SV::boolean(true)}}}, "[1,true]"},
      {SV{SV::Tuple{}}, "[]"},
      {tensor(Dims{2, 2}, {SV::integer(1), SV::integer(2), SV::integer(3), SV::integer(4)}),
       R"({"v":1,"dim":[2,2],"data":[1,2,3,4]})"},
      {tensor(Dims{}, {SV::integer(5)}), R"({"v":1,"dim":[],"data":[5]})"},
      {jagged_value({{1}, {2, 3}}), R"({"data":[[1],[2,3]],"dim":2})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json(c.value), c.text);
}

}  // namespace
}  // namespace bq::containers
