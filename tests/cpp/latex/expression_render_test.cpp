// The expression walk: variables, literals, collections, slices, lambdas, applications,
// operators with their precedence, and the primitive calls.
#include <gtest/gtest.h>

#include <limits>

#include "render_fixtures.h"

namespace bq::latex::render_testing {
namespace {

struct Case {
  E expr;
  unsigned level;
  const char* expected;
};

void expect_all(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(rendered(c.expr, c.level), c.expected) << "expected " << c.expected;
}

TEST(LatexExpressions, VariablesAndLiterals) {
  const double inf = std::numeric_limits<double>::infinity();
  expect_all({
      {var("i"), 0, "i"},
      {var("i", 3, 77), 0, "{i}_{3}"},
      {fvar("a_b"), 0, "a\\_{}b"},
      {num(1.0), 0, "1"},
      {num(-0.25), 0, "-0.25"},
      {num(1e15), 0, "1000000000000000"},
      {num(inf), 0, "\\infty "},
      {num(-inf), 0, "-\\infty "},
      {str("50%"), 0, "50\\%"},
      {E{E::Bool{true}}, 0, "true"},
      {nothing(), 0, "None"},
      {ext("\\alpha"), 9, "\\alpha"},
  });
  // The nonce never shows.
  EXPECT_EQ(rendered(var("i", 1, 5)), rendered(var("i", 1, -9)));
}

// Numbers that no positional numeral shows well: a power of ten from 10^16 and below 10^-4,
// LaTeX's infinity and NaN; negative numbers and powers of ten in parentheses where they would
// read otherwise.
TEST(LatexExpressions, NumbersLatexCanShow) {
  const double inf = std::numeric_limits<double>::infinity();
  const auto y = [] { return var("y"); };
  expect_all({
      {num(1e300), 0, "{10}^{300}"},
      {num(1e16), 0, "{10}^{16}"},
      {num(-2.5e20), 0, "-2.5\\cdot {10}^{20}"},
      {num(1.5e-7), 0, "1.5\\cdot {10}^{-7}"},
      {num(-1e-5), 0, "-{10}^{-5}"},
      {num(1e-4), 0, "0.0001"},
      {num(0), 0, "0"},
      {num(std::numeric_limits<double>::quiet_NaN()), 0, "\\mathrm{NaN}"},
      {num(1e300), 8, "\\left({10}^{300}\\right)"},
      {num(-2), 8, "\\left(-2\\right)"},
      {num(-inf), 8, "\\left(-\\infty \\right)"},
      {num(-2), 7, "-2"},
      // After an operator.
      {bin(MathBinOp::Mul, num(1e300), var("a")), 0, "{10}^{300}a"},
      {bin(MathBinOp::Mul, num(inf), y()), 0, "\\infty y"},
      {bin(MathBinOp::Mul, num(-inf), y()), 0, "-\\infty y"},
      {bin(MathBinOp::Mul, y(), num(-2)), 0, "y\\cdot \\left(-2\\right)"},
      {bin(MathBinOp::Mul, y(), num(-inf)), 0, "y\\cdot \\left(-\\infty \\right)"},
      {bin(MathBinOp::Add, y(), num(-2)), 0, "y+\\left(-2\\right)"},
      {bin(MathBinOp::Sub, y(), bin(MathBinOp::Mul, num(-2), var("x"))), 0, "y-\\left(-2x\\right)"},
      {bin(MathBinOp::Rem, y(), num(-2)), 0, "y\\bmod \\left(-2\\right)"},
      {call(MathPrimOp::Neg, {num(-2)}), 0, "-\\left(-2\\right)"},
      {bin(MathBinOp::Pow, num(1e20), y()), 0, "{\\left({10}^{20}\\right)}^{y}"},
      {bin(MathBinOp::Pow, y(), num(1e20)), 0, "{y}^{{10}^{20}}"},
      // Where a sign reads well, none is added.
      {bin(MathBinOp::Leq, y(), num(-2)), 0, "y\\leq -2"},
      {bin(MathBinOp::Mul, num(-2), y()), 0, "-2y"},
      {bin(MathBinOp::Sub, y(), num(2)), 0, "y-2"},
  });
}

TEST(LatexExpressions, ItemTableGivesTheLatexOfNames) {
  const LatexConversionEnv env = env_with({{"x", "\\xi_{0}"}, {"N", "", SetKind::Natural}});
  EXPECT_EQ(rendered(fvar("x"), env), "\\xi_{0}");
  EXPECT_EQ(rendered(var("x", 2), env), "{\\xi_{0}}_{2}");
  EXPECT_EQ(rendered(fvar("N"), env), "N");  // an entry without LaTeX shows the name
}

TEST(LatexExpressions, Collections) {
  E dict{E::Dict{{egraph::BQExprPair<egraph::LatexExtension>{num(1), str("a")},
                  egraph::BQExprPair<egraph::LatexExtension>{num(2), str("b")}}}};
  E comprehension{E::SetComprehension{
      var("i"), {member(var("i"), fvar("S")), such_that(bin(MathBinOp::Lt, var("i"), num(3)))}}};
  expect_all({
      {tuple({}), 0, "\\left\\langle \\right\\rangle "},
      {tuple({var("a"), var("b")}), 0, "\\left\\langle a,b\\right\\rangle "},
      {E{E::List{}}, 0, "\\left[\\right]"},
      {E{E::List{{num(1), num(2)}}}, 0, "\\left[1,2\\right]"},
      {dict, 0, "\\left\\{1\\mapsto a,2\\mapsto b\\right\\}"},
      {comprehension, 9, "\\left\\{i\\mid i\\in S,i<3\\right\\}"},
  });
}

TEST(LatexExpressions, SlicesLambdasApplicationsAscriptions) {
  const auto slice = [](E start, E end, E step) {
    return E{E::Slice{std::move(start), std::move(end), std::move(step)}};
  };
  E hinted{E::Lam{var("x"), var("b"), std::optional<T>{scalar(ast::ScalarKind::Float)}}};
  E ascribed{E::Sig{scalar(ast::ScalarKind::Integer), var("x")}};
  expect_all({
      {slice(num(0), num(10), nothing()), 0, "0\\colon 10"},
      {slice(num(0), num(10), num(2)), 0, "0\\colon 10\\colon 2"},
      {slice(num(0), num(10), nothing()), 2, "\\left(0\\colon 10\\right)"},
      {slice(nothing(), num(10), nothing()), 0, "\\left(\\colon 10\\right)"},
      {lam(var("x"), var("b")), 0, "\\lambda x\\ldotp b"},
      {lam(var("x"), var("b")), 1, "\\left(\\lambda x\\ldotp b\\right)"},
      {hinted, 0, "\\lambda \\left(x\\in \\mathbb{R}\\right)\\ldotp b"},
      {app(app(fvar("f"), var("a")), var("b")), 0, "f\\left(a,b\\right)"},
      {app(fvar("f"), var("a")), 11, "\\left(f\\left(a\\right)\\right)"},
      {ascribed, 0, "x\\colon \\mathbb{Z}"},
      {ascribed, 2, "\\left(x\\colon \\mathbb{Z}\\right)"},
  });
}

TEST(LatexExpressions, OperatorsAndPrecedence) {
  const auto a = [] { return var("a"); };
  const auto b = [] { return var("b"); };
  const auto c = [] { return var("c"); };
  const auto x = [] { return fvar("x"); };
  expect_all({
      {bin(MathBinOp::Mul, num(2), x()), 0, "2x"},
      {bin(MathBinOp::Mul, num(2), subscript(x(), {var("i")})), 0, "2{x}_{i}"},
      {bin(MathBinOp::Mul, x(), num(2)), 0, "x\\cdot 2"},
      {bin(MathBinOp::Mul, num(2), num(3)), 0, "2\\cdot 3"},
      {bin(MathBinOp::Mul, bin(MathBinOp::Add, a(), b()), c()), 0, "\\left(a+b\\right)\\cdot c"},
      {bin(MathBinOp::Add, a(), bin(MathBinOp::Mul, b(), c())), 0, "a+b\\cdot c"},
      {bin(MathBinOp::Sub, a(), bin(MathBinOp::Sub, b(), c())), 0, "a-\\left(b-c\\right)"},
      {bin(MathBinOp::Sub, bin(MathBinOp::Sub, a(), b()), c()), 0, "a-b-c"},
      {bin(MathBinOp::Div, bin(MathBinOp::Add, a(), b()), c()), 12, "\\frac{a+b}{c}"},
      {bin(MathBinOp::Pow, bin(MathBinOp::Pow, x(), a()), b()), 0, "{{x}^{a}}^{b}"},
      {bin(MathBinOp::Pow, bin(MathBinOp::Add, a(), b()), num(2)), 0, "{\\left(a+b\\right)}^{2}"},
      {bin(MathBinOp::Max, a(), b()), 0, "\\max \\left\\{a,b\\right\\}"},
      {bin(MathBinOp::Min, a(), b()), 9, "\\min \\left\\{a,b\\right\\}"},
      {bin(MathBinOp::Rem, a(), b()), 8, "\\left(a\\bmod b\\right)"},
      {bin(MathBinOp::Rem, bin(MathBinOp::Rem, a(), b()), c()), 0, "a\\bmod b\\bmod c"},
      {bin(MathBinOp::And, bin(MathBinOp::Or, a(), b()), c()), 0,
       "\\left(a\\lor b\\right)\\land c"},
      {bin(MathBinOp::Xor, a(), b()), 0, "a\\mathbin{\\mathrm{xor}}b"},
      {bin(MathBinOp::Diff, fvar("S"), bin(MathBinOp::Union, fvar("T"), fvar("U"))), 0,
       "S\\setminus \\left(T\\cup U\\right)"},
      {bin(MathBinOp::Intersect, fvar("S"), fvar("T")), 4, "\\left(S\\cap T\\right)"},
      {bin(MathBinOp::Eql, a(), b()), 0, "a=b"},
      {bin(MathBinOp::Neq, a(), b()), 0, "a\\neq b"},
      {bin(MathBinOp::Lt, a(), b()), 0, "a<b"},
      {bin(MathBinOp::Leq, a(), bin(MathBinOp::Add, b(), c())), 0, "a\\leq b+c"},
      {bin(MathBinOp::Gt, a(), b()), 5, "\\left(a>b\\right)"},
      {bin(MathBinOp::Geq, a(), b()), 0, "a\\geq b"},
  });
}

// Trees that the precedence table alone would print alike get parentheses; their neighbours
// keep the table's text.
TEST(LatexExpressions, AmbiguousCombinationsAreParenthesized) {
  const auto a = [] { return var("a"); };
  const auto b = [] { return var("b"); };
  const auto c = [] { return var("c"); };
  expect_all({
      {bin(MathBinOp::Mul, a(), bin(MathBinOp::Rem, b(), c())), 0,
       "a\\cdot \\left(b\\bmod c\\right)"},
      {bin(MathBinOp::Rem, bin(MathBinOp::Mul, a(), b()), c()), 0,
       "\\left(a\\cdot b\\right)\\bmod c"},
      {bin(MathBinOp::Mul, bin(MathBinOp::Rem, a(), b()), c()), 0, "a\\bmod b\\cdot c"},
      {bin(MathBinOp::Rem, a(), bin(MathBinOp::Mul, b(), c())), 0,
       "a\\bmod \\left(b\\cdot c\\right)"},
      {bin(MathBinOp::Xor, a(), bin(MathBinOp::Or, b(), c())), 0,
       "a\\mathbin{\\mathrm{xor}}\\left(b\\lor c\\right)"},
      {bin(MathBinOp::Or, bin(MathBinOp::Xor, a(), b()), c()), 0,
       "\\left(a\\mathbin{\\mathrm{xor}}b\\right)\\lor c"},
      {bin(MathBinOp::Or, a(), bin(MathBinOp::Xor, b(), c())), 0,
       "a\\lor \\left(b\\mathbin{\\mathrm{xor}}c\\right)"},
      {bin(MathBinOp::Or, bin(MathBinOp::Or, a(), b()), c()), 0, "a\\lor b\\lor c"},
      {bin(MathBinOp::Pow, num(-3), var("x")), 0, "{\\left(-3\\right)}^{x}"},
      {bin(MathBinOp::Pow, num(3), var("x")), 0, "{3}^{x}"},
      {bin(MathBinOp::Pow, var("x"), num(-3)), 0, "{x}^{-3}"},
  });
}

TEST(LatexExpressions, PrimitiveCalls) {
  const auto x = [] { return fvar("x"); };
  const auto n = [] { return fvar("n"); };
  expect_all({
      {call(MathPrimOp::Sum, {x()}), 0, "\\mathop{\\mathtt{sum}}\\left(x\\right)"},
      {call(MathPrimOp::Sum, {x(), num(0), num(1)}), 9,
       "x.\\mathop{\\mathtt{sum}}\\left(\\mathtt{axis}=\\left[0,1\\right]\\right)"},
      {call(MathPrimOp::Max, {x(), num(0)}), 0,
       "x.\\mathop{\\mathtt{max}}\\left(\\mathtt{axis}=\\left[0\\right]\\right)"},
      {call(MathPrimOp::Log10, {x()}), 0, "\\log_{10} \\left(x\\right)"},
      {call(MathPrimOp::Log2, {x()}), 0, "\\log_{2} \\left(x\\right)"},
      {call(MathPrimOp::Sin, {x()}), 0, "\\sin \\left(x\\right)"},
      {call(MathPrimOp::Ln, {x()}), 0, "\\ln \\left(x\\right)"},
      {call(MathPrimOp::Asinh, {x()}), 0, "\\operatorname{asinh}\\left(x\\right)"},
      {call(MathPrimOp::Sqrt, {x()}), 0, "\\sqrt{x}"},
      {call(MathPrimOp::Abs, {x()}), 0, "\\left \\lvert x\\right \\rvert "},
      {call(MathPrimOp::Neg, {bin(MathBinOp::Add, var("a"), var("b"))}), 0, "-\\left(a+b\\right)"},
      {call(MathPrimOp::Neg, {x()}), 7, "\\left(-x\\right)"},
      {call(MathPrimOp::Not, {bin(MathBinOp::And, var("a"), var("b"))}), 0,
       "\\lnot \\left(a\\land b\\right)"},
      {call(MathPrimOp::Not, {x()}), 7, "\\left(\\lnot x\\right)"},
      {call(MathPrimOp::Range, {n()}), 0, "\\mathop{\\mathtt{range}}\\left(n\\right)"},
      {call(MathPrimOp::LenAt, {x(), num(0)}), 0,
       "\\mathop{\\mathtt{len\\_{}at}}\\left(x,0\\right)"},
      {call(MathPrimOp::NDEnumerate, {x()}), 0,
       "\\mathop{\\mathtt{n\\_{}d\\_{}enumerate}}\\left(x\\right)"},
      {call(MathPrimOp::DictKeys, {x()}), 0, "\\mathop{\\mathtt{keys}}\\left(x\\right)"},
      {call(MathPrimOp::DictValues, {x()}), 0,
       "\\mathop{\\mathtt{dict\\_{}values}}\\left(x\\right)"},
      {call(MathPrimOp::IterCategoryLabels, {x()}), 0, "x"},
      {call(MathPrimOp::CategoryLabelCount, {x()}), 0, "\\#x"},
      {call(MathPrimOp::Stream, {tuple({fvar("S"), fvar("T")})}), 0, "S\\times T"},
      {call(MathPrimOp::Stream, {fvar("S")}), 0, "S"},
      {call(MathPrimOp::GenArray, {fvar("f"), n()}), 0,
       "\\mathop{\\mathtt{genarray}}\\left(f,n\\right)"},
      {call(MathPrimOp::GenDict, {}), 0, "\\mathop{\\mathtt{gendict}}\\left(\\right)"},
  });
}

TEST(LatexExpressions, PrimitivesWithoutArgumentsShowTheirNames) {
  const std::pair<MathPrimOp, const char*> cases[] = {
      {MathPrimOp::LenAt, "len_at"},
      {MathPrimOp::Sum, "sum"},
      {MathPrimOp::Max, "max"},
      {MathPrimOp::Neg, "neg"},
      {MathPrimOp::Abs, "abs"},
      {MathPrimOp::Asinh, "asinh"},
      {MathPrimOp::Log10, "log10"},
      {MathPrimOp::Not, "not"},
      {MathPrimOp::CategoryLabelCount, "count"},
      {MathPrimOp::Stream, "stream"},
      {MathPrimOp::DictKeys, "keys"},
      {MathPrimOp::FlatMap, "flat_map"},
      {MathPrimOp::IterCategoryLabels, "iter_category_labels"},
  };
  for (const auto& [op, name] : cases) {
    EXPECT_EQ(render_latex_expr(call(op, {}), env_with(), 0), latex_text_from_str(name)) << name;
  }
  EXPECT_THROW(rendered(call(MathPrimOp::GenArray, {})), support::InternalError);
}

TEST(LatexExpressions, Generators) {
  const E body = subscript(fvar("b"), {var("i")});
  EXPECT_EQ(rendered(call(MathPrimOp::GenArray, {lam(var("i"), body), fvar("n")})),
            "{\\left( {b}_{i}\\right) }_{i\\in \\left\\{0,\\ldots ,n-1\\right\\}}");
  // Two variables and three extents: the third extent is dropped.
  EXPECT_EQ(
      rendered(call(MathPrimOp::GenArray,
                    {lam(tuple({var("i"), var("j")}), var("v")), fvar("n"), fvar("m"), fvar("k")})),
      "{\\left( v\\right) }_{\\begin{subarray}{l}\ni\\in \\left\\{0,\\ldots ,n-1\\right\\}\\\\"
      "j\\in \\left\\{0,\\ldots ,m-1\\right\\}\\end{subarray}\n}");
  // Two variables and one extent: the second variable is dropped.
  EXPECT_EQ(
      rendered(call(MathPrimOp::GenArray, {lam(tuple({var("i"), var("j")}), var("v")), fvar("n")})),
      "{\\left( v\\right) }_{i\\in \\left\\{0,\\ldots ,n-1\\right\\}}");
  // A dictionary generator over the keys tuple (K1, K2) gives one membership per position.
  EXPECT_EQ(
      rendered(call(MathPrimOp::GenDict,
                    {lam(tuple({var("i"), var("j")}), var("v")), tuple({fvar("K1"), fvar("K2")})})),
      "{\\left\\{ v\\right\\} }_{\\begin{subarray}{l}\ni\\in K1\\\\j\\in K2\\end{subarray}\n}");
  EXPECT_EQ(
      rendered(call(MathPrimOp::GenDict, {lam(tuple({var("i"), var("j")}), var("v")), fvar("K")})),
      "{\\left\\{ v\\right\\} }_{\\left\\langle i,j\\right\\rangle \\in K}");
}

}  // namespace
}  // namespace bq::latex::render_testing
