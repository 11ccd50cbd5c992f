// Operators, method forms and the parentheses that keep every text readable as its tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/printing/display.h"
#include "ast/printing/trees.h"

namespace bq::ast {
namespace {

using L = LatexPhase;
using T = trees::Trees<LatexPhase>;
using BN = BinaryNumericOp;
using BL = BinaryLogicalOp;
using CO = ComparisonOp;
using UN = UnaryNumericOp;
using FO = OverloadedFoldOp;

// The row type is fixed to LatexPhase, so callers can pass a braced table without naming a
// template argument.
void expect_latex_texts(const std::vector<std::pair<ExprRef<L>, std::string>>& cases) {
  // Each row is printed by a separate display_expr call, so names given to binders in one row
  // cannot affect the suffixes in the next.
  for (const auto& [expr, expected] : cases) EXPECT_EQ(display_expr(expr->inner), expected);
}

// These operands are built during static initialization, before main runs. The builders they call
// must therefore not rely on namespace-scope objects of another source file being constructed
// already, as the order between files is not fixed.
const ExprRef<L> a = T::fv("a"), b = T::fv("b"), c = T::fv("c"), d = T::fv("d");
const ExprRef<L> x = T::fv("x"), y = T::fv("y"), s = T::fv("s");

// Operand order is kept, but grouping need not show in the text: plus(plus(a, b), c) and plus(a,
// plus(b, c)) both print a + b + c.
ExprRef<L> plus(ExprRef<L> l, ExprRef<L> r) { return T::bin(BN::Add, l, r); }

// Operators print as infix, as a call or as a method, and the form decides whether a compound
// operand is enclosed. A call already delimits it, as in sin(a + b), while a method receiver needs
// parentheses, as in (a + b).sqrt(). The two fold builders differ in the same way: fold gives
// sum(x) and fold_along gives x.sum(). Absent axes and an empty axis list both print an empty
// argument list.
TEST(OperatorText, NotationsOfEveryOperator) {
  expect_latex_texts({
      {plus(x, y), "x + y"},
      {T::bin(BN::Sub, x, y), "x - y"},
      {T::bin(BN::Mul, x, y), "x * y"},
      {T::bin(BN::Div, x, y), "x / y"},
      {T::bin(BN::Rem, x, y), "x % y"},
      {T::bin(BN::Pow, x, T::i(2)), "x ** 2"},
      {T::bin(BN::Min, a, b), "min(a, b)"},
      {T::bin(BN::Max, plus(a, b), c), "max(a + b, c)"},
      {T::logic(BL::And, a, b), "a && b"},
      {T::logic(BL::Or, a, b), "a || b"},
      {T::logic(BL::Xor, a, b), "a ^ b"},
      {T::logic(BL::Diff, a, b), "diff(a, b)"},
      {T::cmp(CO::Eql, x, y), "x == y"},
      {T::cmp(CO::Neq, x, y), "x != y"},
      {T::cmp(CO::Leq, T::fv("i"), T::fv("n")), "i <= n"},
      {T::cmp(CO::Geq, x, y), "x >= y"},
      {T::cmp(CO::Lt, x, y), "x < y"},
      {T::cmp(CO::Gt, x, y), "x > y"},
      {T::neg(x), "- x"},
      {T::not_(b), "! b"},
      {T::un(UN::Abs, x), "x.abs()"},
      {T::un(UN::Sqrt, plus(a, b)), "(a + b).sqrt()"},
      {T::un(UN::Sin, plus(a, b)), "sin(a + b)"},
      {T::un(UN::Log10, x), "log10(x)"},
      {T::un(UN::Floor, x), "floor(x)"},
      {T::shape_op(ShapeOp::shape(), x), "x.shape()"},
      {T::shape_op(ShapeOp::len_at(located<std::uint64_t>(1)), x), "x.len_at(1)"},
      {T::fold(FO::Sum, x), "sum(x)"},
      {T::fold(FO::Prod, plus(a, b)), "prod(a + b)"},
      {T::fold_along(FO::Sum, x, std::nullopt), "x.sum()"},
      {T::fold_along(FO::Prod, x, std::vector<std::uint64_t>{}), "x.prod()"},
      {T::fold_along(FO::Max, x, std::vector<std::uint64_t>{0, 1}), "x.max(0, 1)"},
      {T::fold_along(FO::Min, plus(a, b), std::nullopt), "(a + b).min()"},
  });
}

// An application counts as a compound receiver here, so f(x) is enclosed before .map(g), although
// it can be applied again without parentheses. The builders for map, filter and flat_map take the
// function first, while the text starts with the stream. An axis of 0 is a present value and must
// print as axis=0; only a missing one is left out. stream and unique are calls, so their operand
// is not enclosed.
TEST(OperatorText, MethodFormsParenthesiseOperatorReceivers) {
  const auto v = T::bv(0, 0);
  expect_latex_texts({
      {T::map(T::fv("g"), T::app(T::fv("f"), x)), "(f(x)).map(g)"},
      {T::filter(T::lam("i", T::cmp(CO::Gt, v, T::i(0))), s), "s.filter(lambda i: i > 0)"},
      {T::flat_map(T::fv("f"), s), "s.flat_map(f)"},
      {T::roll(x, T::i(1), std::nullopt), "x.roll(1)"},
      {T::roll(x, T::i(1), 0), "x.roll(1, axis=0)"},
      {T::roll(plus(x, y), T::neg(T::i(1)), 2), "(x + y).roll(- 1, axis=2)"},
      {T::rows(x), "x.rows()"},
      {T::rows(plus(x, y)), "(x + y).rows()"},
      {T::indices(x), "x.indices()"},
      {T::enumerate(s), "s.enumerate()"},
      {T::nd_enumerate(x), "x.ndenumerate()"},
      {T::to_stream(plus(x, y)), "stream(x + y)"},
      {T::unique(s), "unique(s)"},
      {T::dict_op(DictOpKind::Keys, d), "d.keys()"},
      {T::dict_op(DictOpKind::Values, d), "d.values()"},
      {T::dict_op(DictOpKind::Items, plus(d, T::fv("e"))), "(d + e).items()"},
      {T::dict_op(DictOpKind::Keys, T::neg(d)), "(- d).keys()"},
      {T::dict_op(DictOpKind::Keys, T::lam("i", v)), "(lambda i: i).keys()"},
      {T::map(T::fv("g"), T::cmp(CO::Eql, a, b)), "(a == b).map(g)"},
  });
}

// These rows fix which side of an operator may hold an operand of its own level without
// parentheses. Sub leaves the left side bare and encloses the right, so a - (b - c) stays distinct
// from a - b - c. Pow does the reverse: a ** b ** c is a raised to b ** c, and the other grouping
// prints (a ** b) ** c. A negation is enclosed beside Mul and Pow but stays bare as the right
// operand of Add.
TEST(OperatorText, AssociativityAndPrecedence) {
  expect_latex_texts({
      {T::bin(BN::Sub, a, T::bin(BN::Sub, b, c)), "a - (b - c)"},
      {T::bin(BN::Sub, T::bin(BN::Sub, a, b), c), "a - b - c"},
      {T::bin(BN::Pow, T::bin(BN::Pow, a, b), c), "(a ** b) ** c"},
      {T::bin(BN::Pow, a, T::bin(BN::Pow, b, c)), "a ** b ** c"},
      {plus(plus(a, b), c), "a + b + c"},
      {plus(a, T::bin(BN::Mul, b, c)), "a + b * c"},
      {T::bin(BN::Mul, plus(a, b), c), "(a + b) * c"},
      {T::bin(BN::Div, a, T::bin(BN::Mul, b, c)), "a / (b * c)"},
      {T::bin(BN::Div, T::bin(BN::Mul, a, b), c), "a * b / c"},
      {T::bin(BN::Mul, T::bin(BN::Pow, a, b), c), "a ** b * c"},
      {T::bin(BN::Mul, a, T::bin(BN::Pow, b, c)), "a * b ** c"},
      {T::bin(BN::Pow, T::bin(BN::Mul, a, b), c), "(a * b) ** c"},
      {T::bin(BN::Mul, T::neg(a), b), "(- a) * b"},
      {T::bin(BN::Mul, a, T::neg(b)), "a * (- b)"},
      {plus(x, T::neg(y)), "x + - y"},
      {T::bin(BN::Pow, T::neg(a), T::i(2)), "(- a) ** 2"},
      {T::bin(BN::Pow, a, T::neg(b)), "a ** (- b)"},
      {T::logic(BL::Xor, a, T::logic(BL::Or, b, c)), "a ^ (b || c)"},
      {T::logic(BL::Or, a, T::logic(BL::Xor, b, c)), "a || b ^ c"},
      {T::logic(BL::Or, T::logic(BL::And, a, b), c), "a && b || c"},
      {T::logic(BL::And, T::logic(BL::Or, a, b), c), "(a || b) && c"},
      {T::logic(BL::And, T::cmp(CO::Lt, a, b), c), "a < b && c"},
      {T::logic(BL::Or, T::not_(a), T::cmp(CO::Eql, b, c)), "! a || b == c"},
      {T::cmp(CO::Lt, plus(a, b), T::bin(BN::Mul, c, d)), "a + b < c * d"},
      {T::cmp(CO::Eql, T::logic(BL::And, a, b), c), "(a && b) == c"},
      {T::lam("i", plus(T::bv(0, 0), T::i(1))), "lambda i: i + 1"},
      {plus(T::lam("i", T::bv(0, 0)), x), "(lambda i: i) + x"},
  });
}

// Parentheses come from the notation levels alone: an operand is enclosed only where it is
// printed above its own precedence, so operands of one level read as one chain, also where
// Python would group them otherwise (- a + b, a * b % c, a || b ^ c).
TEST(OperatorText, OperandsAreEnclosedByTheNotationLevelsAlone) {
  // Different trees can share a text here, so a row checks the printed form and not that the tree
  // can be recovered from it. Xor over (a || b) and c prints a || b ^ c, and so does Or over a and
  // (b ^ c) in the test above. The right operand of Xor is enclosed when it is Or or Xor but bare
  // when it is And or a comparison, while Or leaves both Or and Xor bare on its right. Likewise x
  // ** 2 * y is x raised to the product 2 * y. A change to one notation level can therefore alter
  // rows for several operators at once.
  expect_latex_texts({
      {T::neg(plus(a, b)), "- a + b"},
      {T::neg(T::bin(BN::Sub, a, b)), "- a - b"},
      {T::neg(T::bin(BN::Mul, a, b)), "- a * b"},
      {T::neg(T::bin(BN::Rem, a, b)), "- a % b"},
      {T::neg(T::bin(BN::Pow, a, b)), "- a ** b"},
      {T::neg(T::neg(a)), "- - a"},
      {T::neg(T::un(UN::Abs, a)), "- a.abs()"},
      {T::not_(plus(a, b)), "! a + b"},
      {T::not_(T::cmp(CO::Eql, a, b)), "! (a == b)"},
      {T::not_(T::logic(BL::And, a, b)), "! (a && b)"},
      {T::neg(T::cmp(CO::Lt, a, b)), "- (a < b)"},
      {T::bin(BN::Mul, a, T::bin(BN::Rem, b, c)), "a * b % c"},
      {T::bin(BN::Mul, a, T::bin(BN::Div, b, c)), "a * b / c"},
      {T::bin(BN::Mul, a, T::bin(BN::Mul, b, c)), "a * b * c"},
      {plus(a, T::bin(BN::Sub, b, c)), "a + b - c"},
      {plus(a, plus(b, c)), "a + b + c"},
      {plus(T::bin(BN::Sub, a, b), c), "a - b + c"},
      {T::bin(BN::Sub, a, T::bin(BN::Sub, b, c)), "a - (b - c)"},
      {T::bin(BN::Pow, x, T::bin(BN::Mul, T::i(2), y)), "x ** 2 * y"},
      {T::bin(BN::Pow, x, T::bin(BN::Rem, T::i(2), y)), "x ** 2 % y"},
      {T::cmp(CO::Eql, T::cmp(CO::Lt, a, b), c), "a < b == c"},
      {T::cmp(CO::Eql, a, T::cmp(CO::Lt, b, c)), "a == b < c"},
      {plus(a, T::cmp(CO::Eql, b, c)), "a + (b == c)"},
      {T::un(UN::Abs, T::cmp(CO::Eql, a, b)), "(a == b).abs()"},
      {T::sub(T::cmp(CO::Eql, a, b), {c}), "(a == b)[c]"},
      {T::logic(BL::Xor, T::logic(BL::Or, a, b), c), "a || b ^ c"},
      {T::logic(BL::Xor, T::logic(BL::And, a, b), c), "a && b ^ c"},
      {T::logic(BL::Xor, a, T::logic(BL::And, b, c)), "a ^ b && c"},
      {T::logic(BL::Xor, T::cmp(CO::Lt, a, b), c), "a < b ^ c"},
      {T::logic(BL::Xor, a, T::cmp(CO::Eql, b, c)), "a ^ b == c"},
      {T::logic(BL::Xor, T::logic(BL::Xor, a, b), c), "a ^ b ^ c"},
      {T::logic(BL::Xor, a, T::logic(BL::Xor, b, c)), "a ^ (b ^ c)"},
      {T::logic(BL::Xor, plus(a, b), T::not_(c)), "a + b ^ ! c"},
      {T::logic(BL::Or, T::logic(BL::Xor, a, b), c), "a ^ b || c"},
      {T::logic(BL::And, a, T::logic(BL::Xor, b, c)), "a && (b ^ c)"},
      {T::cmp(CO::Lt, a, T::logic(BL::Xor, b, c)), "a < (b ^ c)"},
      {plus(a, T::logic(BL::Xor, b, c)), "a + (b ^ c)"},
      {T::not_(T::logic(BL::Xor, a, b)), "! (a ^ b)"},
      {T::logic(BL::And, a, T::logic(BL::And, b, c)), "a && b && c"},
      {T::logic(BL::Or, a, T::logic(BL::Or, b, c)), "a || b || c"},
  });
}

}  // namespace
}  // namespace bq::ast
