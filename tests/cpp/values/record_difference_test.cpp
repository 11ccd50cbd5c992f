// The difference of two sides built straight from their records against the general path
// (function_sub of the functions the records stand for, converted to an OMMX function and its
// message), over a table of sides and a seeded sweep of random ones: whenever the direct build
// gives a result, it is that message, field for field and bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ommx/encode.h"
#include "ommx/function.h"
#include "values/function_arith.h"
#include "values/function_to_ommx.h"
#include "values/record_difference.h"
#include "values/sum_chain.h"

namespace bq::values {
namespace {

using numbers::Number;
using SumTerm = FunctionRepr::SumTerm;
using Shape = SumTerm::Shape;

// A side: its records, and whether they stand for one lone record's function.
struct Side {
  std::vector<SumTerm> records;
  bool lone = false;
};

FunctionRepr function_of(const Side& side) {
  if (side.lone) return simple_term_function(side.records.front());
  FunctionRepr::Sum sum;
  sum.terms = side.records;
  return FunctionRepr::sum(std::move(sum));
}

// The message the general path gives, encoded; "refused" when the conversion fails.
std::string general(const Side& minuend, const Side& subtrahend) {
  auto converted = function_to_ommx(function_sub(function_of(minuend), function_of(subtrahend)));
  if (!converted) return "refused";
  return ommx::v1::encode(ommx::to_message(*converted));
}

// The message of the direct build, encoded; nothing when it leaves the case to the general path.
std::optional<std::string> direct(const Side& minuend, const Side& subtrahend) {
  TermList terms{{99, 9.0}};  // what was there before must stay
  auto difference = record_difference(RecordSide{minuend.records, minuend.lone},
                                      RecordSide{subtrahend.records, subtrahend.lone}, terms);
  if (!difference) {
    EXPECT_EQ(terms.size(), 1u);
    return std::nullopt;
  }
  ommx::v1::Function f;
  switch (difference->kind) {
    case DifferenceKind::Zero:
      f.value = 0.0;
      EXPECT_EQ(terms.size(), 1u);
      break;
    case DifferenceKind::Constant:
      f.value = difference->constant;
      EXPECT_EQ(terms.size(), 1u);
      break;
    case DifferenceKind::Linear: {
      ommx::v1::Linear linear;
      linear.terms.assign(terms.begin() + 1, terms.end());
      linear.constant = difference->constant;
      f.value = std::move(linear);
      break;
    }
  }
  return ommx::v1::encode(f);
}

SumTerm constant_record(Number n) { return constant_sum_term(n); }
SumTerm var_record(std::uint64_t id) { return var_sum_term(id); }
SumTerm times_record(Number n, std::uint64_t id, bool constant_first = true) {
  return SumTerm{.shape = constant_first ? Shape::ConstantTimesVar : Shape::VarTimesConstant,
                 .second = 0,
                 .index = id,
                 .number = n};
}
Number int_number(std::int64_t v) { return Number::integer(v); }
Number float_number(double v) { return Number::floating(v); }

Side lone_side(SumTerm t) { return Side{{t}, true}; }
Side sum_side(std::vector<SumTerm> records) { return Side{std::move(records), false}; }

TEST(RecordDifference, TableOfSides) {
  const double tiny = std::ldexp(1.0, -53);  // below 2^-52: a constant of 0
  const double huge = std::numeric_limits<double>::max();
  const std::vector<std::pair<Side, Side>> cases = {
      {lone_side(var_record(1)), lone_side(var_record(2))},                   // x1 - x2
      {lone_side(var_record(2)), lone_side(var_record(1))},                   // ids descending
      {lone_side(var_record(1)), lone_side(constant_record(int_number(3)))},  // x - 3
      {lone_side(constant_record(int_number(3))), lone_side(var_record(1))},  // 3 - x
      {lone_side(constant_record(int_number(2))),
       lone_side(constant_record(int_number(5)))},  // -3, in integers
      {lone_side(constant_record(int_number(5))),
       lone_side(constant_record(int_number(5)))},  // 0: the zero function
      {lone_side(constant_record(float_number(0.1))),
       lone_side(constant_record(float_number(0.1)))},  // 0.0
      {lone_side(constant_record(float_number(-0.0))),
       lone_side(constant_record(int_number(0)))},  // -0.0 - 0
      {lone_side(constant_record(int_number(INT64_MIN))),
       lone_side(constant_record(int_number(1)))},  // overflows to a float
      {lone_side(constant_record(float_number(tiny))),
       lone_side(constant_record(int_number(0)))},  // folds to 0
      {lone_side(times_record(float_number(-0.0), 4)),
       lone_side(constant_record(int_number(1)))},                                 // -0.0 * x drops
      {lone_side(times_record(float_number(tiny), 4)), lone_side(var_record(4))},  // a product of 0
      {lone_side(times_record(float_number(2.5), 4, false)),
       lone_side(constant_record(float_number(-0.0)))},  // x * 2.5 - (-0.0)
      {lone_side(times_record(int_number(-3), 7)),
       lone_side(times_record(int_number(2), 8))},           // -3 x7 - 2 x8
      {lone_side(var_record(3)), lone_side(var_record(3))},  // x - x: left generally
      {lone_side(constant_record(float_number(huge))),
       lone_side(constant_record(float_number(-huge)))},  // overflows: refused
      {sum_side({constant_record(int_number(0)), var_record(1), var_record(2), var_record(3)}),
       lone_side(constant_record(int_number(1)))},  // a row == 1
      {sum_side(
           {var_record(3), constant_record(float_number(0.5)), times_record(int_number(2), 1)}),
       lone_side(var_record(9))},  // out of order
      {sum_side({var_record(1), var_record(1)}),
       lone_side(constant_record(int_number(0)))},  // repeated id
      {sum_side({times_record(float_number(tiny), 1), constant_record(float_number(tiny))}),
       lone_side(constant_record(int_number(0)))},  // all 0: zero
      {sum_side({constant_record(float_number(1.0)), constant_record(float_number(-1.0)),
                 var_record(2)}),
       lone_side(constant_record(float_number(-0.0)))},
      {sum_side({var_record(5), var_record(6)}),
       sum_side({var_record(1), times_record(float_number(-1.5), 7)})},  // interleaved
      {sum_side({var_record(5), var_record(6)}),
       sum_side({var_record(6), var_record(8)})},  // shared id
      {lone_side(constant_record(int_number(7))),
       sum_side({constant_record(int_number(0)), times_record(float_number(0.25), 2)})},  // 7 - sum
      {sum_side({constant_record(float_number(huge)), constant_record(float_number(huge))}),
       lone_side(var_record(1))},  // overflow
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto& [a, b] = cases[k];
    const std::string expected = general(a, b);
    if (auto got = direct(a, b)) {
      EXPECT_EQ(*got, expected) << "case " << k;
    }
    // The refused cases are the general path's to report: the direct build never takes them.
    if (expected == "refused") {
      EXPECT_FALSE(direct(a, b).has_value()) << "case " << k;
    }
  }
  // The common cases are taken directly.
  EXPECT_TRUE(direct(lone_side(var_record(1)), lone_side(var_record(2))));
  EXPECT_TRUE(direct(sum_side({constant_record(int_number(0)), var_record(1), var_record(2)}),
                     lone_side(constant_record(int_number(1)))));
  EXPECT_TRUE(
      direct(lone_side(constant_record(int_number(2))), lone_side(constant_record(int_number(5)))));
}

TEST(RecordDifference, RandomSidesAgreeWithTheGeneralPath) {
  std::mt19937_64 rng(20260);
  const std::vector<Number> numbers = {
      int_number(0),         int_number(1),       int_number(-1),      int_number(3),
      int_number(INT64_MAX), float_number(0.0),   float_number(-0.0),  float_number(0.5),
      float_number(-2.25),   float_number(1e-17), float_number(3e300), float_number(-3e300),
      float_number(1e-300),  float_number(7.0)};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto record = [&]() -> SumTerm {
    const Number n = numbers[pick(numbers.size())];
    const std::uint64_t id = pick(6);
    switch (pick(4)) {
      case 0:
        return constant_record(n);
      case 1:
        return var_record(id);
      case 2:
        return times_record(n, id);
      default:
        return times_record(n, id, false);
    }
  };
  auto side = [&]() {
    if (pick(2) == 0) return lone_side(record());
    std::vector<SumTerm> records;
    for (std::size_t n = 1 + pick(4); n > 0; --n) records.push_back(record());
    return sum_side(std::move(records));
  };
  std::size_t taken = 0;
  for (int round = 0; round < 20000; ++round) {
    const Side a = side();
    const Side b = side();
    const std::string expected = general(a, b);
    if (auto got = direct(a, b)) {
      ++taken;
      ASSERT_EQ(*got, expected) << "round " << round;
    } else if (expected != "refused") {
      continue;  // left to the general path, which gives `expected`
    }
  }
  EXPECT_GT(taken, 5000u);  // the sweep exercises the direct build, not only its refusals
}

TEST(RecordDifference, AListWithRoomForItsTermsKeepsIt) {
  // A family's list has room for its instances' terms: the last instance, a sum with constants
  // among its records against a constant, must not move the list to more room.
  const std::vector<Side> sums = {
      sum_side({constant_record(int_number(0)), var_record(3), var_record(1)}),
      sum_side({var_record(1), constant_record(float_number(2.5)), var_record(3)}),
      sum_side({var_record(1), var_record(3), constant_record(int_number(0))}),
  };
  for (std::size_t k = 0; k < sums.size(); ++k) {
    TermList terms;
    terms.reserve(4);
    terms.push_back({7, 1.0});
    terms.push_back({8, 1.0});
    const ommx::v1::LinearTerm* room = terms.data();
    const std::size_t capacity = terms.capacity();
    const SumTerm one = constant_record(int_number(1));
    auto difference = record_difference(RecordSide{sums[k].records, false},
                                        RecordSide{std::span(&one, 1), true}, terms);
    ASSERT_TRUE(difference) << k;
    EXPECT_EQ(terms.size(), 4u) << k;
    EXPECT_EQ(terms.capacity(), capacity) << k;
    EXPECT_EQ(terms.data(), room) << k;
  }
}

}  // namespace
}  // namespace bq::values
