/*
 * Checks the arithmetic on Function and the two forms it is written in, text and message. The
 * one-letter helpers and the operators unwrap each checked result, so formulas read as algebra;
 * tests of refusals call make, add, multiply and the like directly and read error(). Coefficients
 * stay finite and non-zero: a sum that cancels drops its term, while a product that overflows or
 * rounds to zero is refused. Terms come out in an order fixed by their degree and ids, whatever
 * order they went in.
 */
#include "ommx/function.h"

#include <gtest/gtest.h>

#include "ommx/messages.h"
#include "special_floats.h"

namespace bq::ommx {
namespace {

using testing::kInf;
using testing::kNan;
using Kind = Function::Kind;

Function x(VariableId id) { return Function::variable(id); }
// value() needs a finite c, since from_float refuses NaN and infinity; k(0) is the Zero function.
Function k(double c) { return Function::from_float(c).value(); }
// These operators suit only operands whose results stay in range, as a refusal has no value to
// unwrap.
Function operator+(const Function& a, const Function& b) { return add(a, b).value(); }
Function operator-(const Function& a, const Function& b) { return subtract(a, b).value(); }
Function operator*(const Function& a, const Function& b) { return multiply(a, b).value(); }

Function linear(std::initializer_list<std::pair<VariableId, double>> terms, double constant = 0) {
  Linear out;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  for (auto [id, c] : terms) EXPECT_TRUE(out.add_term(id, c));
  EXPECT_TRUE(out.add_constant(constant));
  return Function(std::move(out));
}

TEST(Coefficient, RefusalsInOrderNanInfiniteZero) {
  EXPECT_EQ(Coefficient::make(kNan).error(), CoefficientError::Nan);
  EXPECT_EQ(Coefficient::make(-kInf).error(), CoefficientError::Infinite);
  EXPECT_EQ(Coefficient::make(0.0).error(), CoefficientError::Zero);
  EXPECT_EQ(Coefficient::make(-0.0).error(), CoefficientError::Zero);
  EXPECT_EQ(Coefficient::make(2.5)->value(), 2.5);
  // The product 1e400 exceeds the largest double, about 1.8e308, and becomes infinite.
  EXPECT_EQ(coefficient_product(*Coefficient::make(1e200), *Coefficient::make(1e200)).error(),
            CoefficientError::Infinite);
  // 1e-400 lies below the smallest subnormal, about 4.9e-324, and rounds to zero.
  EXPECT_EQ(coefficient_product(*Coefficient::make(1e-200), *Coefficient::make(1e-200)).error(),
            CoefficientError::Zero);
  // Cancelling is a success with no coefficient left: the arrow opens the result, and has_value()
  // asks the optional inside.
  EXPECT_FALSE(coefficient_sum(*Coefficient::make(2), *Coefficient::make(-2))->has_value());
}

TEST(Function, FromFloat) {
  // Zero of either sign has a kind of its own, although Coefficient refuses it.
  EXPECT_EQ(k(0.0).kind(), Kind::Zero);
  EXPECT_EQ(k(-0.0).kind(), Kind::Zero);
  EXPECT_EQ(k(3.0).as_constant().value(), 3.0);
  EXPECT_EQ(Function::from_float(kNan).error(), CoefficientError::Nan);
  EXPECT_EQ(Function::from_float(kInf).error(), CoefficientError::Infinite);
}

TEST(Linear, AccumulationDropsExactZeroSumsAndRefusesNonFinite) {
  Linear f;
  ASSERT_TRUE(f.add_term(1, 2.0));
  ASSERT_TRUE(f.add_term(2, 0.0));  // adding zero stores nothing
  // 2 + -2 is exactly zero, so the entry for id 1 is erased rather than kept as zero.
  ASSERT_TRUE(f.add_term(1, -2.0));
  EXPECT_TRUE(f.terms().empty());
  ASSERT_TRUE(f.add_constant(3.0));
  ASSERT_TRUE(f.add_constant(-3.0));
  EXPECT_EQ(f.constant(), 0.0);
  EXPECT_TRUE(f.empty());

  EXPECT_EQ(f.add_term(4, kNan).error(), CoefficientError::Nan);
  EXPECT_EQ(f.add_term(4, kInf).error(), CoefficientError::Infinite);
  ASSERT_TRUE(f.add_term(4, 1e308));
  // 1e308 fits on its own, but twice that is past the largest double.
  EXPECT_EQ(f.add_term(4, 1e308).error(), CoefficientError::Infinite);
  EXPECT_EQ(f.terms().at(4), 1e308);  // unchanged by the refused sum
}

TEST(Function, KindSurvivesCancellationExceptForConstants) {
  const Function cancelled = x(1) - x(1);
  // The kind comes from the operands, not the result, so a Linear function may hold no terms and
  // callers cannot take Linear to mean non-constant.
  EXPECT_EQ(cancelled.kind(), Kind::Linear);
  EXPECT_TRUE(cancelled.as_linear().empty());
  EXPECT_EQ((k(2) - k(2)).kind(), Kind::Zero);
  EXPECT_EQ((x(1) * x(2) - x(2) * x(1)).kind(), Kind::Quadratic);
  EXPECT_EQ((k(2) + x(1)).kind(), Kind::Linear);
  EXPECT_EQ((k(0) + k(0)).kind(), Kind::Zero);
  EXPECT_EQ((x(1) * k(0)).kind(), Kind::Zero);
}

TEST(Function, QuadraticPairsAreNormalisedLowIdFirst) {
  Quadratic q;
  ASSERT_TRUE(q.add_pair(3, 1, 2.0));
  ASSERT_TRUE(q.add_pair(1, 3, -2.0));  // the same pair: cancels
  EXPECT_TRUE(q.pairs().empty());
  ASSERT_TRUE(q.add_pair(5, 2, 1.5));
  EXPECT_EQ(q.pairs().begin()->first, (VariablePair{2, 5}));
}

TEST(Function, Products) {
  // (x1 + 2) * (x2 - 1) = x1*x2 - x1 + 2*x2 - 2
  const Function p = (x(1) + k(2)) * (x(2) - k(1));
  ASSERT_EQ(p.kind(), Kind::Quadratic);
  // Higher degrees come first, then lower ids, and the constant last.
  EXPECT_EQ(to_string(p), "x1*x2 - x1 + 2*x2 - 2");
  EXPECT_EQ(to_string(x(3) * x(3)), "x3*x3");
  // Linear times quadratic leaves the quadratic kinds.
  const Function cubic = x(1) * (x(2) * x(3) + k(1));
  EXPECT_EQ(cubic.kind(), Kind::Polynomial);
  EXPECT_EQ(cubic.degree(), 3u);
  EXPECT_EQ(to_string(cubic), "x1*x2*x3 + x1");
  // Scaling keeps the kind.
  EXPECT_EQ((k(2) * (x(1) * x(2))).kind(), Kind::Quadratic);
  EXPECT_EQ(to_string(k(-0.5) * linear({{1, 2}}, 4)), "-x1 - 2");
  // Products whose coefficients leave the finite non-zero range are refused.
  EXPECT_EQ(multiply(k(1e200), linear({{1, 1e200}})).error(), CoefficientError::Infinite);
  EXPECT_EQ(multiply(linear({{1, 1e-200}}), linear({{2, 1e-200}})).error(), CoefficientError::Zero);
  EXPECT_EQ(add(k(1e308), k(1e308)).error(), CoefficientError::Infinite);
}

TEST(Function, NegateAndAddCoefficient) {
  EXPECT_EQ(to_string(negate(x(1) + k(1))), "-x1 - 1");
  EXPECT_EQ(negate(k(2)).as_constant().value(), -2);
  EXPECT_EQ(add_coefficient(Function(), *Coefficient::make(3))->as_constant().value(), 3);
  EXPECT_EQ(add_coefficient(k(-3), *Coefficient::make(3))->kind(), Kind::Zero);
}

TEST(Function, TextForm) {
  Polynomial poly;
  // Ids are sorted within a monomial, so {3, 1, 2} prints as x1*x2*x3 and {5, 0} as x0*x5.
  ASSERT_TRUE(poly.add_monomial({3, 1, 2}, -1));
  ASSERT_TRUE(poly.add_monomial({2, 2}, 2));
  ASSERT_TRUE(poly.add_monomial({1}, 1));
  ASSERT_TRUE(poly.add_monomial({5, 0}, 0.5));
  ASSERT_TRUE(poly.add_monomial({}, -4));
  struct Case {
    Function f;
    const char* text;
  };
  // Numbers are spelled without an exponent, and x1 - x1 prints as 0 even though its kind is
  // Linear.
  const Case cases[] = {
      {linear({{1, -1.0}, {2, 1.5}, {0, -2.0}}, -3.5), "-2*x0 - x1 + 1.5*x2 - 3.5"},
      {linear({{1, 1.0}}, -1), "x1 - 1"},
      {linear({{1, -1.0}}), "-x1"},
      {linear({{1, 1e20}, {2, 1e-7}}), "100000000000000000000*x1 + 0.0000001*x2"},
      {Function(std::move(poly)), "-x1*x2*x3 + 0.5*x0*x5 + 2*x2*x2 + x1 - 4"},
      {k(-2.5), "-2.5"},
      {Function(), "0"},
      {x(1) - x(1), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(c.f), c.text);
}

TEST(Function, RequiredIdsAreSortedAndUnique) {
  EXPECT_EQ(required_ids(x(5) * x(2) + x(5) + k(1)), (std::vector<VariableId>{2, 5}));
  EXPECT_TRUE(required_ids(k(1)).empty());
  EXPECT_EQ(required_ids(x(4) * x(4) * x(1)), (std::vector<VariableId>{1, 4}));
}

TEST(Function, MessageTermsAreInCanonicalOrder) {
  const auto lin = to_message(linear({{5, 1}, {1, 2}, {3, 3}}, 7));
  const auto& l = std::get<v1::Linear>(lin.value);
  ASSERT_EQ(l.terms.size(), 3u);
  EXPECT_EQ(l.terms[0].id, 1u);
  EXPECT_EQ(l.terms[1].id, 3u);
  EXPECT_EQ(l.terms[2].id, 5u);
  EXPECT_EQ(l.constant, 7);

  // Copied from a function, and moved out of one: the same message.
  const Function quadratic = x(4) * x(2) + x(1) * x(3) + x(1) * x(1) * k(2);
  // The copy leaves quadratic intact, so both the copying and the moving call see the same
  // function.
  Function moved = quadratic;
  for (const auto& quad : {to_message(quadratic), to_message(std::move(moved))}) {
    const auto& q = std::get<v1::Quadratic>(quad.value);
    EXPECT_EQ(q.terms, (std::vector<std::pair<VariablePair, double>>{
                           {{1, 1}, 2.0}, {{1, 3}, 1.0}, {{2, 4}, 1.0}}));
    EXPECT_FALSE(q.linear.has_value());  // no linear part: not written
  }
  // The constant travels in the linear part, so a quadratic with only a constant beside its pairs
  // still writes one.
  const auto with_linear = to_message(x(1) * x(2) + k(1));
  ASSERT_TRUE(std::get<v1::Quadratic>(with_linear.value).linear.has_value());
  EXPECT_EQ(std::get<v1::Quadratic>(with_linear.value).linear->constant, 1);

  // Here lower degrees come first, the reverse of the text form: the constant, x9, then the cubics
  // by their sorted ids.
  const auto poly = to_message(x(2) * x(1) * x(1) + x(3) * x(0) * x(1) + x(9) + k(4));
  const auto& p = std::get<v1::Polynomial>(poly.value);
  ASSERT_EQ(p.terms.size(), 4u);
  EXPECT_TRUE(p.terms[0].ids.empty());
  EXPECT_EQ(p.terms[1].ids, (std::vector<std::uint64_t>{9}));
  EXPECT_EQ(p.terms[2].ids, (std::vector<std::uint64_t>{0, 1, 3}));
  EXPECT_EQ(p.terms[3].ids, (std::vector<std::uint64_t>{1, 1, 2}));

  EXPECT_EQ(std::get<double>(to_message(Function()).value), 0.0);
  EXPECT_EQ(std::get<double>(to_message(k(2)).value), 2.0);
  EXPECT_TRUE(std::get<v1::Linear>(to_message(x(1) - x(1)).value).terms.empty());
}

TEST(Function, MessageOrderDoesNotDependOnInsertionOrder) {
  Linear a, b;
  for (VariableId id = 0; id < 100; ++id) ASSERT_TRUE(a.add_term(id, 1.0 + id));
  // Runs from 99 down to 0, as the test reads id before the decrement.
  for (VariableId id = 100; id-- > 0;) ASSERT_TRUE(b.add_term(id, 1.0 + id));
  const auto ma = std::get<v1::Linear>(to_message(Function(std::move(a))).value);
  const auto mb = std::get<v1::Linear>(to_message(Function(std::move(b))).value);
  ASSERT_EQ(ma.terms.size(), mb.terms.size());
  for (std::size_t i = 0; i < ma.terms.size(); ++i) {
    EXPECT_EQ(ma.terms[i].id, i);
    EXPECT_EQ(mb.terms[i].id, i);
  }
}

}  // namespace
}  // namespace bq::ommx
