// The compact array of numbers: every number reads back with its kind and payload, whatever
// the mix of kinds, at its row-major position.
#include "model/instance_data/number_array.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/debug_writer.h"
#include "support/internal_error.h"

namespace bq::model {
namespace {

using numbers::Number;

// Joins the debug texts with single spaces, adding one before every number but the first. The
// debug text is used because it shows the kind, so Integer(1) and Float(1.0) stay distinguishable.
std::string texts(const NumberArray& array) {
  std::string out;
  array.for_each([&](Number n) { out += (out.empty() ? "" : " ") + support::debug_string(n); });
  return out;
}

TEST(NumberArray, KeepsEveryKindAndPayload) {
  // The extremes need all 64 bits: kMax has no exact double, so a payload that passed through
  // floating point would come back changed.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  using Kind = Number::Kind;
  const struct {
    const char* name;
    std::vector<Number> numbers;
    // The kind shared by all numbers, or nullopt when the array mixes kinds, whichever kind comes
    // first.
    std::optional<Kind> kind;
    std::string expected;
  } cases[] = {
      {"integers",
       {Number::integer(kMin), Number::integer(0), Number::integer(kMax)},
       Kind::Integer,
       "Integer(-9223372036854775808) Integer(0) Integer(9223372036854775807)"},
      {"floats",
       {Number::floating(-0.0), Number::floating(kInf), Number::floating(-kInf),
        Number::floating(1.7976931348623157e308)},
       Kind::Float,
       "Float(-0.0) Float(inf) Float(-inf) Float(1.7976931348623157e308)"},
      {"integer then float",
       {Number::integer(1), Number::floating(1.0), Number::integer(2)},
       std::nullopt,
       "Integer(1) Float(1.0) Integer(2)"},
      {"float then integer",
       {Number::floating(0.5), Number::integer(-1)},
       std::nullopt,
       "Float(0.5) Integer(-1)"},
      {"one float", {Number::floating(2.0)}, Kind::Float, "Float(2.0)"},
  };
  for (const auto& c : cases) {
    const NumberArray array = NumberArray::from_numbers({c.numbers.size()}, c.numbers);
    EXPECT_EQ(array.uniform_kind(), c.kind) << c.name;
    EXPECT_EQ(texts(array), c.expected) << c.name;
    // Stops here on a wrong size, since the loop below reads one offset per expected number.
    ASSERT_EQ(array.size(), c.numbers.size()) << c.name;
    for (std::size_t i = 0; i < c.numbers.size(); ++i)
      EXPECT_TRUE(numbers::identical(array.at_offset(i), c.numbers[i])) << c.name << " " << i;
  }
}

TEST(NumberArray, ReadsByIndexInRowMajorOrder) {
  // Number i sits at offset i, so a value read back names its offset. For shape {2, 3, 4} the
  // strides are 12, 4 and 1, and index {1, 2, 3} gives 12 + 8 + 3 = 23.
  std::vector<Number> numbers;
  for (std::int64_t i = 0; i < 24; ++i) numbers.push_back(Number::integer(i));
  const NumberArray array = NumberArray::from_numbers({2, 3, 4}, numbers);
  EXPECT_EQ(array.ndim(), 3u);
  const struct {
    std::array<std::size_t, 3> index;
    std::int64_t expected;
  } cases[] = {{{0, 0, 0}, 0}, {{0, 0, 3}, 3}, {{0, 1, 0}, 4}, {{1, 0, 0}, 12}, {{1, 2, 3}, 23}};
  for (const auto& c : cases)
    EXPECT_EQ(array.at(c.index).as_integer(), c.expected) << c.index[0] << c.index[1] << c.index[2];
}

// Equality is stricter than numeric equality: 1 differs from 1.0, and the same two numbers differ
// under shapes {2} and {1, 2}.
TEST(NumberArray, EqualityComparesShapeKindsAndPayloads) {
  const std::vector<Number> ints{Number::integer(1), Number::integer(2)};
  const std::vector<Number> floats{Number::floating(1.0), Number::floating(2.0)};
  const NumberArray a = NumberArray::from_numbers({2}, ints);
  EXPECT_EQ(a, a);
  EXPECT_EQ(a, NumberArray::from_numbers({2}, ints));
  EXPECT_FALSE(a == NumberArray::from_numbers({2}, floats));
  EXPECT_FALSE(a == NumberArray::from_numbers({1, 2}, ints));
  // As doubles 0.0 and -0.0 compare equal, so this pair shows that the stored payloads decide.
  EXPECT_FALSE(NumberArray::from_numbers({1}, std::vector{Number::floating(0.0)}) ==
               NumberArray::from_numbers({1}, std::vector{Number::floating(-0.0)}));
}

TEST(NumberArray, BuilderGrowsPastItsCapacityAndChecksTheShape) {
  // Starts with room for one number, so the first reserve already asks for more than that.
  NumberArray::Builder builder(1);
  std::uint64_t* run = builder.reserve(3);
  run[0] = NumberArray::payload_of(Number::integer(7));
  run[1] = NumberArray::payload_of(Number::integer(8));
  // Payloads carry no kind, so commit supplies it for the whole run. Only two of the three
  // reserved slots are kept, and the float pushed next follows the 8 directly.
  builder.commit(2, Number::Kind::Integer);
  builder.push(Number::floating(0.25));
  // The pointer is taken anew from reserve and not carried over from the earlier run, as the
  // builder may have grown since.
  run = builder.reserve(4);
  run[0] = NumberArray::payload_of(Number::integer(-1));
  builder.commit(1, Number::Kind::Integer);
  EXPECT_EQ(builder.size(), 4u);
  const NumberArray array = std::move(builder).finish({2, 2});
  EXPECT_EQ(texts(array), "Integer(7) Integer(8) Float(0.25) Integer(-1)");

  // Room for two is not a size of two: with one number pushed, finish must refuse shape {2}. It is
  // called on an rvalue because it consumes the builder.
  NumberArray::Builder short_of_the_shape(2);
  short_of_the_shape.push(Number::integer(1));
  EXPECT_THROW((void)std::move(short_of_the_shape).finish({2}), support::InternalError);
}

}  // namespace
}  // namespace bq::model
