// The renderer's entry refines before it renders: constants fold and combine, a fold over
// range(n) shows n-1 as a number, and memberships in natural numbers become ranges.
#include <gtest/gtest.h>

#include "latex/expressions/layout_expressions.h"
#include "render_fixtures.h"

namespace bq::latex::render_testing {
namespace {

std::string refined(const E& e, unsigned level = 0) {
  return text(expression_to_latex(e, env_with(), level));
}

TEST(LatexEntry, RefinesBeforeRendering) {
  const std::pair<E, const char*> cases[] = {
      {bin(MathBinOp::Sub, bin(MathBinOp::Sub, fvar("x"), num(2)), num(3)), "x-5"},
      {bin(MathBinOp::Add, fvar("x"), num(-3)), "x-3"},
      {bin(MathBinOp::Mul, num(2), fvar("x")), "2x"},
      {fold(OverloadedFoldOp::Sum, {member(var("i"), call(MathPrimOp::Range, {num(10)}))},
            subscript(fvar("x"), {var("i")})),
       "\\sum _{i=0}^{9}{{x}_{i}}"},
      {fold(OverloadedFoldOp::Sum, {member(var("i"), call(MathPrimOp::Range, {num(2), num(10)}))},
            var("i")),
       "\\sum _{i=2}^{9}{i}"},
  };
  for (const auto& [e, expected] : cases) EXPECT_EQ(refined(e), expected);
}

TEST(LatexEntry, AMembershipInANaturalLiteralIsARange) {
  EXPECT_EQ(text(render_latex_belong_to(var("i"), num(5), env_with())),
            "i\\in \\left\\{0,\\ldots ,4\\right\\}");
}

TEST(LatexEntry, CustomLatexTravelsThroughTheRefinement) {
  EXPECT_EQ(refined(bin(MathBinOp::Add, ext("\\alpha_{0}"), num(1))), "\\alpha_{0}+1");
}

}  // namespace
}  // namespace bq::latex::render_testing
