#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "support/debug_writer.h"
#include "values/function_builders.h"
#include "values/function_to_ommx.h"
#include "values/sum_chain.h"

namespace bq::values {
namespace {

using ast::BinaryNumericOp;
using ast::UnaryNumericOp;
using numbers::Number;

using namespace test;  // NOLINT(google-build-using-namespace)

// "<kind>: <text form>" of a converted function, or "TE <code>: <message>".
std::string described(const OmmxConversion& r) {
  if (!r) {
    return "TE " + std::to_string(r.error().code()) + ": " +
           ast::conversion_error_message(r.error());
  }
  constexpr const char* kinds[] = {"Zero", "Constant", "Linear", "Quadratic", "Polynomial"};
  return std::string(kinds[static_cast<int>(r->kind())]) + ": " + ommx::to_string(*r);
}

std::string converted(FunctionRepr f) { return described(function_to_ommx(std::move(f))); }

const std::string kNonConstant =
    "TE 500: Could not convert value from an expression containing decision variables to a "
    "constant coefficient";
const std::string kZeroConstant =
    "TE 500: Could not convert value from the constant zero to a non-zero coefficient";
std::string coefficient(const char* reason) {
  return std::string("TE 509: Invalid coefficient for the OMMX instance: ") + reason +
         ".\n\nThe instance format stores each coefficient as a finite, non-zero number.\n\n"
         "Possible fix: look for NaN or infinite values in the instance data, and for constant "
         "parts of the model's expressions that evaluate to NaN, infinity, or exactly zero.";
}

TEST(FunctionToOmmx, ShapesAndErrors) {
  const double inf = std::numeric_limits<double>::infinity();
  using B = BinaryNumericOp;
  using U = UnaryNumericOp;
  struct Case {
    FunctionRepr f;
    std::string result;
  };
  Case cases[] = {
      {var(3), "Linear: x3"},
      {int_fn(0), "Zero: 0"},
      {int_fn(-4), "Constant: -4"},
      {float_fn(1e-17), "Zero: 0"},
      {float_fn(inf), coefficient("the coefficient is infinite")},
      // 3*x*y + 2*x + 5 with x the higher id: the pair is keyed lower id first.
      {add(add(mul(mul(int_fn(3), var(7)), var(2)), mul(int_fn(2), var(7))), int_fn(5)),
       "Quadratic: 3*x2*x7 + 2*x7 + 5"},
      {add(var(0), mul(int_fn(-1), var(0))), "Linear: 0"},
      {add(mul(int_fn(0), var(0)), int_fn(2)), "Constant: 2"},
      {add(int_fn(2), int_fn(-2)), "Zero: 0"},
      // Sums of records: ids ascending, once each (kept as they come), or not.
      {add(add(add(var(0), int_fn(1)), mul(int_fn(0), var(1))), mul(float_fn(0.5), var(2))),
       "Linear: x0 + 0.5*x2 + 1"},
      {add(add(mul(float_fn(2), var(1)), var(3)), var(2)), "Linear: 2*x1 + x2 + x3"},
      {add(add(var(1), var(2)), mul(var(2), int_fn(-1))), "Linear: x1"},
      {add(mul(int_fn(0), var(0)), mul(float_fn(0.0), var(1))), "Zero: 0"},
      // A pair after linear terms and constants: they move into the quadratic function.
      {add(add(add(var(0), int_fn(1)), mul(var(1), var(0))), mul(int_fn(2), var(0))),
       "Quadratic: x0*x1 + 3*x0 + 1"},
      {add(add(var(0), float_fn(0.5)), mul(var(1), float_fn(-0.5))), "Linear: x0 - 0.5*x1 + 0.5"},
      // Three variables in one product: the general path.
      {add(mul(mul(var(0), var(1)), var(2)), int_fn(1)), "Polynomial: x0*x1*x2 + 1"},
      {mul(var(0), var(0)), "Quadratic: x0*x0"},
      {mul(add(var(0), var(1)), op(B::Sub, var(0), var(1))), "Quadratic: x0*x0 - x1*x1"},
      {mul(mul(int_fn(2), var(0)), float_fn(0.5)), "Linear: x0"},
      {op(B::Pow, var(0), int_fn(2)), "Quadratic: x0*x0"},
      {op(B::Pow, var(0), float_fn(2.00000000001)), "Quadratic: x0*x0"},
      {op(B::Pow, add(var(0), int_fn(1)), int_fn(3)), "Polynomial: x0*x0*x0 + 3*x0*x0 + 3*x0 + 1"},
      {op(B::Pow, var(0), int_fn(1)), "Linear: x0"},
      // x ** 0 is 1, also when the exponent converts to the zero function.
      {op(B::Pow, var(0), int_fn(0)), "Constant: 1"},
      {op(B::Pow, var(0), float_fn(1e-12)), "Constant: 1"},
      {op(B::Pow, var(0), float_fn(0.5)), kNonConstant},
      {op(B::Pow, var(0), int_fn(1001)), kNonConstant},
      {op(B::Pow, int_fn(2), float_fn(0.5)), "Constant: 1.4142135623730951"},
      {op(B::Div, var(0), int_fn(0)), "TE 508: Division by zero: `x0 / 0`"},
      {op(B::Div, add(var(0), int_fn(1)), float_fn(1e-20)),
       "TE 508: Division by zero: `x0 + 1 / 0`"},
      {op(B::Div, var(0), var(1)), kNonConstant},
      {op(B::Div, var(0), int_fn(4)), "Linear: 0.25*x0"},
      // A constant below 2^-52 is zero: dividing by it is a division by zero.
      {op(B::Div, var(0), float_fn(1e-20)), "TE 508: Division by zero: `x0 / 0`"},
      // A computed divisor may be tiny: its inverse overflows.
      {op(B::Div, var(0), op(B::Div, op(B::Div, int_fn(1), float_fn(1e300)), float_fn(1e10))),
       coefficient("the coefficient is infinite")},
      {op(B::Rem, int_fn(6), int_fn(3)), coefficient("the coefficient is zero")},
      {op(B::Rem, int_fn(7), int_fn(-2)), "Constant: 1"},
      {op(B::Rem, var(0), int_fn(2)), kNonConstant},
      {op(B::Sub, var(0), var(0)), "Linear: 0"},
      {un(U::Floor, float_fn(0.5)), coefficient("the coefficient is zero")},
      {un(U::Sqrt, int_fn(-1)), coefficient("the coefficient is NaN")},
      {un(U::Atanh, int_fn(1)), coefficient("the coefficient is infinite")},
      {un(U::Ceil, float_fn(2.5)), "Constant: 3"},
      {un(U::Sin, var(0)), kNonConstant},
      {un(U::Exp, int_fn(2)), "Constant: 7.38905609893065"},
      // A part that converts to zero cannot be a coefficient, even where the value would be.
      {un(U::Exp, int_fn(0)), kZeroConstant},
      {un(U::Neg, add(var(0), int_fn(1))), "Linear: -x0 - 1"},
      {un(U::Abs, var(0)), kNonConstant},
      {un(U::Abs, int_fn(-3)), "Constant: 3"},
      {function_min(int_fn(2), var(0)), kNonConstant},
      {op(B::Min, int_fn(0), int_fn(3)), kZeroConstant},
      {op(B::Min, int_fn(2), int_fn(3)), "Constant: 2"},
      {op(B::Max, op(B::Max, int_fn(2), float_fn(-7.5)), int_fn(3)), "Constant: 3"},
      // The first error in evaluation order wins: the left operand before the right.
      {op(B::Sub, float_fn(inf), op(B::Div, var(0), int_fn(0))),
       coefficient("the coefficient is infinite")},
      {op(B::Rem, var(0), int_fn(0)), kNonConstant},
  };
  for (auto& c : cases) {
    const std::string form = support::debug_string(c.f);
    EXPECT_EQ(converted(std::move(c.f)), c.result) << form;
  }
}

// x times 1e-15, n times: below the smallest float from n = 22 on.
FunctionRepr tiny_product(int n) {
  FunctionRepr f = var(0);
  for (int i = 0; i < n; ++i) f = mul(std::move(f), float_fn(1e-15));
  return f;
}

// Every coefficient reaching an OMMX function is checked, on the direct and the general path.
TEST(FunctionToOmmx, CoefficientsOverflowingOrVanishingAreRefused) {
  using B = BinaryNumericOp;
  const std::string infinite = coefficient("the coefficient is infinite");
  const std::string zero = coefficient("the coefficient is zero");
  struct Case {
    FunctionRepr f;
    std::string result;
  };
  Case cases[] = {
      // A sum's coefficient times a variable: refused when infinite, dropped when tiny.
      {add(mul(var(0), float_fn(std::numeric_limits<double>::infinity())), var(1)), infinite},
      {add(mul(float_fn(1e-300), var(0)), var(1)), "Linear: x1"},
      // Products of constants inside a sum's terms.
      {add(mul(mul(float_fn(1e200), var(0)), float_fn(1e200)), var(1)), infinite},
      {add(tiny_product(22), var(1)), zero},
      // A zero factor makes the product 0 whatever follows it, as the general path finds.
      {add(mul(mul(mul(float_fn(1e200), int_fn(0)), float_fn(1e200)), var(0)), var(1)),
       "Linear: x1"},
      {mul(mul(mul(float_fn(1e200), int_fn(0)), float_fn(1e200)), var(0)), "Zero: 0"},
      {add(mul(mul(float_fn(1e200), var(0)), mul(var(1), float_fn(1e200))), int_fn(1)), infinite},
      // Accumulation into one term, into the constant, and of constants alone.
      {add(mul(float_fn(1.5e308), var(0)), mul(float_fn(1.5e308), var(0))), infinite},
      {add(add(var(0), float_fn(1.5e308)), float_fn(1.5e308)), infinite},
      {add(float_fn(1.5e308), float_fn(1.5e308)), infinite},
      {add(add(mul(var(0), var(1)), mul(float_fn(1.5e308), mul(var(1), var(0)))),
           mul(float_fn(1.5e308), mul(var(0), var(1)))),
       infinite},
      // The general paths: products, sums, powers and quotients.
      {mul(mul(float_fn(1e200), var(0)), float_fn(1e200)), infinite},
      {mul(op(B::Div, var(0), float_fn(1e300)), op(B::Div, var(1), float_fn(1e300))), zero},
      {add(op(B::Sub, var(0), float_fn(1.5e308)), op(B::Sub, var(1), float_fn(1.5e308))), infinite},
      {op(B::Pow, mul(float_fn(1e200), var(0)), int_fn(2)), infinite},
      {op(B::Div, op(B::Div, var(0), float_fn(1e300)), float_fn(1e300)), zero},
      {op(B::Pow, float_fn(10), int_fn(400)), infinite},
  };
  for (auto& c : cases) {
    const std::string form = support::debug_string(c.f);
    EXPECT_EQ(converted(std::move(c.f)), c.result) << form;
  }
}

TEST(FunctionToOmmx, SquaresOfOneFactorAndPairsKeyedLowFirst) {
  auto square = function_to_ommx(mul(add(var(5), var(2)), add(var(5), var(2))));
  ASSERT_TRUE(square.has_value());
  ASSERT_EQ(square->kind(), ommx::Function::Kind::Quadratic);
  const auto& pairs = square->as_quadratic().pairs();
  EXPECT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs.at(ommx::VariablePair{2, 5}), 2.0);
  EXPECT_EQ(pairs.at(ommx::VariablePair{5, 5}), 1.0);

  auto direct = function_to_ommx(add(mul(var(9), var(4)), var(1)));
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(direct->as_quadratic().pairs().begin()->first, (ommx::VariablePair{4, 9}));
}

// "<kind>: <text form>" of the terms converted one at a time and added in order, as the general
// path adds them, or the first error.
std::string term_by_term(const std::vector<FunctionRepr>& terms) {
  OmmxConversion acc = function_to_ommx(terms.front());
  for (std::size_t k = 1; acc && k < terms.size(); ++k) {
    OmmxConversion term = function_to_ommx(terms[k]);
    if (!term) {
      acc = std::move(term);
      break;
    }
    auto sum = ommx::add(std::move(*acc), *term);
    if (!sum) return "overflow";
    acc = std::move(*sum);
  }
  return described(acc);
}

// Products of two variables in a sum are records: they convert as the terms they stand for.
TEST(FunctionToOmmx, SumsOfProductRecordsConvertAsTheirTerms) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::uint64_t wide = std::uint64_t{1} << 33;  // no record: the product stays a tree
  const auto pair = [](std::uint64_t a, std::uint64_t b) { return mul(var(a), var(b)); };
  struct Case {
    const char* name;
    std::vector<FunctionRepr> terms;
  };
  std::vector<Case> cases;
  const auto push = [&cases](const char* name, auto... terms) {
    std::vector<FunctionRepr> list;
    (list.push_back(std::move(terms)), ...);
    cases.push_back({name, std::move(list)});
  };
  push("one pair written both ways and scaled", pair(1, 2), pair(2, 1),
       mul(mul(int_fn(3), var(1)), var(2)));
  push("squares", pair(3, 3), mul(mul(float_fn(2.5), var(3)), var(3)));
  push("pairs that cancel", mul(mul(int_fn(2), var(1)), var(2)),
       mul(mul(var(2), int_fn(-2)), var(1)));
  push("zero and negative zero coefficients", mul(mul(int_fn(0), var(1)), var(2)),
       mul(pair(1, 2), float_fn(-0.0)), var(3));
  push("a constant on either side of a product", mul(pair(1, 2), float_fn(0.5)),
       mul(float_fn(0.5), pair(1, 2)));
  push("linear, quadratic and constant terms", int_fn(1), var(0),
       mul(mul(int_fn(2), var(0)), var(1)), pair(1, 1), int_fn(-3), mul(int_fn(4), var(2)));
  push("an id too wide for a record", pair(1, wide), pair(wide, 1), pair(wide, wide));
  push("an infinite coefficient", pair(1, 2), mul(mul(float_fn(inf), var(1)), var(2)));
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = term_by_term(c.terms);
    FunctionRepr sum = c.terms.front().clone();
    for (std::size_t k = 1; k < c.terms.size(); ++k) sum = add(std::move(sum), c.terms[k].clone());
    EXPECT_EQ(converted(std::move(sum)), expected);
  }
  // Thousands of pairs over a few dozen variables are summed in a table of their keys; past the
  // magnitudes under which no sum can overflow, the rest are added one by one.
  for (const double scale : {1.0, 1e305}) {
    SCOPED_TRACE(scale);
    std::vector<FunctionRepr> terms;
    terms.push_back(int_fn(3));
    for (std::uint64_t k = 0; k < 6000; ++k) {
      const std::uint64_t a = k * 7 % 50;
      const std::uint64_t b = k * 11 % 47 + 3;
      const double c = scale * (k % 3 == 0 ? -0.5 : 0.25 * static_cast<double>(k % 5 + 1));
      if (k % 4 == 0)
        terms.push_back(mul(mul(float_fn(c), var(a)), var(b)));
      else if (k % 4 == 1)
        terms.push_back(mul(mul(var(b), float_fn(c)), var(a)));
      else if (k % 4 == 2)
        terms.push_back(pair(a, a));
      else
        terms.push_back(mul(float_fn(c), var(a + 100)));
    }
    const std::string expected = term_by_term(terms);
    FunctionRepr sum = terms.front().clone();
    for (std::size_t k = 1; k < terms.size(); ++k) sum = add(std::move(sum), terms[k].clone());
    EXPECT_EQ(converted(std::move(sum)), expected);
  }
  // The records themselves: two variables in written order, the constant where it was written.
  FunctionRepr sum = add(add(mul(mul(var(4), float_fn(0.5)), var(2)), pair(7, 6)), pair(1, wide));
  const auto& terms = sum.sum_node().terms;
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].shape, SumTerm::Shape::VarTimesConstantTimesVar);
  EXPECT_EQ(terms[0].index, 4u);
  EXPECT_EQ(terms[0].second, 2u);
  EXPECT_EQ(terms[1].shape, SumTerm::Shape::VarTimesVar);
  EXPECT_EQ(terms[1].index, 7u);
  EXPECT_EQ(terms[1].second, 6u);
  EXPECT_EQ(terms[2].shape, SumTerm::Shape::Other);
  EXPECT_EQ(shown(sum),
            shown(add(add(mul(mul(var(4), float_fn(0.5)), var(2)), pair(7, 6)), pair(1, wide))));
}

// The allocator's own counts: not kept where a sanitizer takes the allocations over.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A long sum of records is freed by the time its conversion returns, not later on another
// thread: what is made after it (the function's message) reuses that room instead of fresh
// memory. Left to another thread, the records were still held here whenever the conversion ran
// long enough to hand them over.
TEST(FunctionToOmmx, ALongSumOfRecordsIsFreedWhenItsConversionReturns) {
  constexpr std::size_t kTerms = 1'000'000;
  const auto held = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const auto records = [] {
    FunctionRepr::Sum sum;
    sum.terms.reserve(kTerms);
    for (std::uint64_t id = 0; id < kTerms; ++id) sum.terms.push_back(var_sum_term(id));
    return FunctionRepr::sum(std::move(sum));
  };
  struct Case {
    const char* name;
    FunctionRepr f;
    std::size_t terms;
  };
  Case cases[] = {
      {"the sum alone", records(), kTerms},
      {"the sum wrapped: (sum) / 2 + x",
       add(op(BinaryNumericOp::Div, records(), int_fn(2)), var(kTerms)), kTerms + 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = held();
    const OmmxConversion converted = function_to_ommx(std::move(c.f));
    const std::size_t after = held();
    ASSERT_TRUE(converted.has_value());
    ASSERT_EQ(converted->kind(), ommx::Function::Kind::Linear);
    EXPECT_EQ(converted->as_linear().terms().size(), c.terms);
    // The linear function's terms take half the records' room.
    EXPECT_LT(after + kTerms * sizeof(SumTerm) / 4, before);
  }
}
#endif

TEST(FunctionToOmmx, PowersBySquaring) {
  struct Case {
    std::uint32_t n;
    const char* text;
  };
  const Case cases[] = {{0, "1"},
                        {1, "x0 + 1"},
                        {2, "x0*x0 + 2*x0 + 1"},
                        {5, "x0*x0*x0*x0*x0 + 5*x0*x0*x0*x0 + 10*x0*x0*x0 + 10*x0*x0 + 5*x0 + 1"}};
  for (const auto& c : cases) {
    auto f = function_to_ommx(add(var(0), int_fn(1)));
    ASSERT_TRUE(f.has_value());
    auto p = ommx_function_power(std::move(*f), c.n);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(ommx::to_string(*p), c.text) << c.n;
  }
}

}  // namespace
}  // namespace bq::values
