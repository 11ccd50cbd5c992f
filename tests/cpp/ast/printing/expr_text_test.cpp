// Expressions against their exact printed text, in every phase of the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ast/printing/display.h"
#include "ast/printing/trees.h"

namespace bq::ast {
namespace {

// The fixture is empty: googletest instantiates each TYPED_TEST below once per phase in Phases,
// with TypeParam naming the phase. A row therefore asserts that all three phases print the same
// text, so an expectation that holds in one phase alone does not fit here.
template <class P>
class ExprText : public ::testing::Test {};
using Phases = ::testing::Types<LatexPhase, TypedPhase, PlainPhase>;
// The suite must be registered before the first TYPED_TEST that uses it. A phase added to Phases
// also needs Trees instantiated for it, because trees.h declares the builders without their
// bodies.
TYPED_TEST_SUITE(ExprText, Phases);

// P cannot be deduced from a braced list of rows, which is why callers write
// expect_texts<TypeParam>.
template <class P>
void expect_texts(const std::vector<std::pair<ExprRef<P>, std::string>>& cases) {
  // EXPECT_EQ records a mismatch and continues, so one run reports every wrong row. Rows have no
  // label; the expected text in the message identifies them.
  for (const auto& [expr, expected] : cases) EXPECT_EQ(display_expr(expr->inner), expected);
}

using BN = BinaryNumericOp;
using BL = BinaryLogicalOp;
using CO = ComparisonOp;
using UN = UnaryNumericOp;
using FO = OverloadedFoldOp;

// A whole double prints without a fraction, so 1.0 and the integer 1 share one text. A bound
// variable with no lambda around it shows its binder index and drops its offset: (2, 0) gives
// __dangling_2 and (0, 7) gives __dangling_0.
TYPED_TEST(ExprText, LeavesAndLiterals) {
  using T = trees::Trees<TypeParam>;
  const double inf = std::numeric_limits<double>::infinity();
  // The string with an embedded NUL passes its length, because a plain literal converted to
  // std::string would end at the NUL and leave only the a to test.
  expect_texts<TypeParam>({
      {T::fv("x"), "x"},
      {T::i(3), "3"},
      {T::i(-3), "-3"},
      {T::i(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {T::f(2.5), "2.5"},
      {T::f(1.0), "1"},
      {T::f(1e21), "1000000000000000000000"},
      {T::f(std::nan("")), "NaN"},
      {T::f(inf), "inf"},
      {T::f(-inf), "-inf"},
      {T::f(-0.0), "-0"},
      {T::s("ab"), "\"ab\""},
      {T::s("say \"hi\"\\ now\n\tit's"), "\"say \\\"hi\\\"\\\\ now\\n\\tit's\""},
      {T::s(std::string("a\0b", 3)), "\"a\\0b\""},
      // A combining mark, a control character and a line separator are escaped; other
      // characters outside ASCII are kept.
      {T::s("e\u0301"), "\"e\\u{301}\""},
      {T::s("\u0301"), "\"\\u{301}\""},
      {T::s("bell\x07 \u2028 \u00e9\u4e2d"), "\"bell\\u{7} \\u{2028} \u00e9\u4e2d\""},
      {T::s("\r"), "\"\\r\""},
      {T::s(std::string("\xff", 1)), "\"\\xff\""},
      {T::b(true), "true"},
      {T::b(false), "false"},
      {T::bv(2, 0), "__dangling_2"},
      {T::bv(0, 7), "__dangling_0"},
      {T::labels("L"), "L"},
      {T::label_count("L"), "L.count()"},
  });
}

// Whether a negative literal is enclosed depends on its position: it is under Mul and as the base
// of Pow, but not under Add. Negative zero differs from other negatives under Mul, where it stays
// bare, yet it is enclosed as a base or before a subscript. Before a method even 3 is enclosed, as
// the dot in 3.abs() could pass for a decimal point.
TYPED_TEST(ExprText, NegativeNumbersAsOperands) {
  using T = trees::Trees<TypeParam>;
  const auto x = T::fv("x");
  expect_texts<TypeParam>({
      {T::bin(BN::Mul, x, T::i(-3)), "x * (-3)"},
      {T::bin(BN::Add, x, T::i(-3)), "x + -3"},
      {T::bin(BN::Sub, T::i(-3), x), "-3 - x"},
      {T::bin(BN::Mul, x, T::f(-2.5)), "x * (-2.5)"},
      {T::bin(BN::Mul, x, T::f(-std::numeric_limits<double>::infinity())), "x * (-inf)"},
      {T::bin(BN::Mul, x, T::f(-0.0)), "x * -0"},
      {T::bin(BN::Mul, x, T::f(std::nan(""))), "x * NaN"},
      {T::bin(BN::Pow, T::i(-2), x), "(-2) ** x"},
      {T::bin(BN::Pow, T::f(-0.0), x), "(-0) ** x"},
      {T::neg(T::i(-3)), "- -3"},
      {T::un(UN::Abs, T::i(-3)), "(-3).abs()"},
      {T::un(UN::Abs, T::i(3)), "(3).abs()"},
      {T::un(UN::Abs, T::f(1.0)), "(1).abs()"},
      {T::un(UN::Abs, T::f(2.5)), "2.5.abs()"},
      {T::sub(T::f(-0.0), {x}), "(-0)[x]"},
  });
}

// A slice writes its second colon only when it has a step, so a start alone gives 1: and a start
// with a step gives 1::2. A lambda used as a bound is enclosed, which keeps its own colon apart
// from the slice's. gendict prints the function first although the builder takes the keys first,
// and a tuple of keys keeps its own parentheses inside the outer pair.
TYPED_TEST(ExprText, Containers) {
  using T = trees::Trees<TypeParam>;
  const auto x = T::fv("x"), y = T::fv("y"), n = T::fv("n");
  expect_texts<TypeParam>({
      {T::tuple({}), "()"},
      {T::tuple({x}), "(x, )"},
      {T::tuple({x, y}), "(x, y)"},
      {T::list({}), "[]"},
      {T::list({x, T::bin(BN::Add, x, y)}), "[x, x + y]"},
      {T::dict({}), "{}"},
      {T::dict({{T::fv("a"), T::i(1)}, {T::fv("b"), T::i(2)}}), "{a: 1, b: 2}"},
      {T::slice(T::i(1), n, std::nullopt), "1:n"},
      {T::slice(std::nullopt, n, std::nullopt), ":n"},
      {T::slice(T::i(1), std::nullopt, std::nullopt), "1:"},
      {T::slice(std::nullopt, std::nullopt, std::nullopt), ":"},
      {T::slice(std::nullopt, std::nullopt, T::i(2)), "::2"},
      {T::slice(T::i(0), n, T::i(2)), "0:n:2"},
      {T::slice(T::i(1), std::nullopt, T::i(2)), "1::2"},
      {T::slice(T::bin(BN::Add, n, T::i(1)), std::nullopt, std::nullopt), "n + 1:"},
      {T::slice(T::lam("i", T::bv(0, 0)), std::nullopt, std::nullopt), "(lambda i: i):"},
      {T::range_to(n), "range(n)"},
      {T::range_from_to(T::i(1), n), "range(1, n)"},
      {T::range_step(T::i(0), n, T::i(2)), "range(0, n, 2)"},
      {T::gen_array(T::fv("f"), {n, T::fv("m")}), "genarray(f, (n, m))"},
      {T::gen_array(T::fv("f"), {n}), "genarray(f, (n))"},
      {T::gen_array(T::fv("f"), {}), "genarray(f, ())"},
      {T::gen_dict(T::fv("K"), T::fv("f")), "gendict(f, (K))"},
      {T::gen_dict(T::tuple({T::fv("N"), T::fv("K")}), T::fv("f")), "gendict(f, ((N, K)))"},
  });
}

// The binder index counts lambdas outwards from 0 and the offset picks a position in that lambda's
// pattern. In lambda x: lambda x1: x + x1 the pair (1, 0) is the outer x and (0, 0) the inner x1.
// Suffixes count per hint, not per depth, so x, y, x gives x, y, x1. A free-variable pattern adds
// no position, which leaves (0, 0) dangling under it.
TYPED_TEST(ExprText, LambdasApplicationsAnnotationsSubscripts) {
  using T = trees::Trees<TypeParam>;
  const auto x = T::fv("x"), y = T::fv("y"), f = T::fv("f");
  // The same reference means a different variable wherever it is placed: it is i under one lambda,
  // x2 under three lambdas hinted x, and the first member under a tuple pattern.
  const auto v00 = T::bv(0, 0);
  const auto natural = T::scalar(ScalarKind::Natural);
  expect_texts<TypeParam>({
      {T::lam("i", T::bin(BN::Add, v00, T::i(1))), "lambda i: i + 1"},
      {T::lam("x", T::lam("x", T::bin(BN::Add, T::bv(1, 0), v00))), "lambda x: lambda x1: x + x1"},
      {T::lam("x", T::lam("x", T::lam("x", T::list({T::bv(2, 0), T::bv(1, 0), v00})))),
       "lambda x: lambda x1: lambda x2: [x, x1, x2]"},
      {T::lam("x", T::lam("y", T::lam("x", T::tuple({T::bv(2, 0), T::bv(1, 0), v00})))),
       "lambda x: lambda y: lambda x1: (x, y, x1)"},
      {T::lam(T::ptuple({T::pvar(0, "i"), T::pvar(1, "i")}), T::bin(BN::Add, v00, T::bv(0, 1))),
       "lambda (i, i1): i + i1"},
      // A position that no variable of the pattern holds is named x.
      {T::lam(T::ptuple({T::pvar(1, "j")}), T::tuple({v00, T::bv(0, 1)})), "lambda (j): (x, j)"},
      {T::lam(T::pvar(0), v00), "lambda x: x"},
      {T::lam(T::pfree("y"), T::tuple({y, v00})), "lambda y: (y, __dangling_0)"},
      {T::lam(T::ptuple({}), T::i(1)), "lambda (): 1"},
      {T::lam(T::pvar(0, "x"), T::bin(BN::Add, v00, T::i(1)), natural),
       "lambda (x: natural): x + 1"},
      {T::lam(T::ptuple({T::pvar(0, "i"), T::pvar(1, "j")}), v00, T::ttuple({natural, natural})),
       "lambda ((i, j): Tuple[natural, natural]): i"},
      {T::lam("i", T::list({v00, T::bin(BN::Mul, T::i(2), v00)})), "lambda i: [i, 2 * i]"},
      // Siblings see only the frames of their own ancestors.
      {T::bin(BN::Add, T::lam("x", v00), T::lam("x", v00)), "(lambda x: x) + (lambda x: x)"},
      {T::map(T::lam("i", T::bin(BN::Mul, T::i(2), v00)), T::fv("s")), "s.map(lambda i: 2 * i)"},
      {T::app(T::lam("x", v00), y), "(lambda x: x)(y)"},
      {T::app(T::app(f, x), y), "f(x)(y)"},
      {T::app(f, T::bin(BN::Add, x, y)), "f(x + y)"},
      {T::app(T::bin(BN::Add, f, x), y), "(f + x)(y)"},
      {T::sig(x, natural), "x as natural"},
      {T::sig(f, T::arrow(natural, T::scalar(ScalarKind::Float))), "f as (natural -> float)"},
      {T::bin(BN::Add, T::sig(x, natural), y), "(x as natural) + y"},
      {T::sig(T::bin(BN::Add, x, y), natural), "x + y as natural"},
      {T::sub(x, {T::fv("i"), T::fv("j")}), "x[i, j]"},
      {T::sub(T::sub(x, {T::fv("i")}), {T::fv("j")}), "x[i][j]"},
      {T::sub(T::bin(BN::Add, x, y), {T::fv("i")}), "(x + y)[i]"},
      {T::sub(T::app(f, x), {T::fv("i")}), "(f(x))[i]"},
      {T::sub(x, {T::slice(T::i(1), std::nullopt, T::i(2))}), "x[1::2]"},
      {T::lam("n", T::sig(x, T::tensor({DimSpec<TypeParam>::of(T::range_nat(v00))}, natural))),
       "lambda n: x as Array[n; natural]"},
  });
}

// Operators nested down their left operands are printed a level at a time, without recursing:
// each level's parenthesis and each right operand's must still be where a level printed alone
// puts them, however deep the level.
TYPED_TEST(ExprText, ArithmeticNestedOnTheLeft) {
  using T = trees::Trees<TypeParam>;
  const auto a = T::fv("a"), b = T::fv("b"), c = T::fv("c"), d = T::fv("d");
  // The operands of min are delimited by the call itself, so the sum inside needs no parentheses
  // and neither does the call under Mul.
  expect_texts<TypeParam>({
      {T::bin(BN::Pow, T::bin(BN::Pow, a, b), c), "(a ** b) ** c"},
      {T::bin(BN::Pow, T::bin(BN::Add, a, b), c), "(a + b) ** c"},
      {T::bin(BN::Sub, T::bin(BN::Sub, a, b), T::bin(BN::Sub, c, d)), "a - b - (c - d)"},
      {T::bin(BN::Mul, T::bin(BN::Add, T::bin(BN::Mul, a, b), c), d), "(a * b + c) * d"},
      {T::bin(BN::Mul, T::bin(BN::Min, T::bin(BN::Add, a, b), c), d), "min(a + b, c) * d"},
      {T::neg(T::bin(BN::Add, T::bin(BN::Add, a, b), c)), "- a + b + c"},
  });
  const auto x = T::fv("x"), y = T::fv("y"), z = T::fv("z");
  // Each block three levels deeper: parentheses opened at every third level, the innermost
  // written first; and a call among the levels, whose first operand nests on.
  auto enclosed = T::fv("x0"), called = T::fv("x0");
  // The expected texts grow beside the trees from hand-written pieces, so they do not depend on
  // the printer being tested.
  std::string enclosed_text = "x0", called_text = "x0";
  // With 2000 blocks, enclosed has 6000 operators down its left side (Add, Mul, Sub) and called
  // has 8000 (Mul, Min, Pow, Div).
  for (int block = 0; block < 2000; ++block) {
    enclosed =
        T::bin(BN::Sub, T::bin(BN::Mul, T::bin(BN::Add, enclosed, x), T::bin(BN::Sub, y, z)), x);
    // The first block gives (x0 + x) * (y - z) - x. The second puts that whole text to the left of
    // + x without new parentheses around it, since a difference on the left of a sum stays bare.
    enclosed_text = "(" + enclosed_text + " + x) * (y - z) - x";
    called = T::bin(BN::Div,
                    T::bin(BN::Pow, T::bin(BN::Min, T::bin(BN::Mul, called, x), y), T::i(2)), z);
    called_text = "min(" + called_text + " * x, y) ** 2 / z";
  }
  EXPECT_EQ(display_expr(enclosed->inner), enclosed_text);
  EXPECT_EQ(display_expr(called->inner), called_text);
}

}  // namespace
}  // namespace bq::ast
