// Typed model expressions into BQExpr (comprehensions optimised on the engine) and back: the
// result comes back in the shapes of the way back, types again to the original's type and
// evaluates to the original's value.
#include <gtest/gtest.h>

#include "../evaluation/eval_fixtures.h"
#include "ast/printing/display.h"
#include "diagnostics/debug/error_debug_forms.h"
#include "egraph/tree/from_bq_expr.h"
#include "egraph/tree/to_bq_expr.h"
#include "tree_fixtures.h"
#include "typing/subtyping.h"

namespace bq::egraph {
namespace {

using evaluation::testing::add;
using evaluation::testing::bvar;
using evaluation::testing::checked;
using evaluation::testing::debug_of;
using evaluation::testing::e;
using evaluation::testing::fold;
using evaluation::testing::lam;
using evaluation::testing::lit;
using evaluation::testing::LRef;
using evaluation::testing::map_over;
using evaluation::testing::message;
using evaluation::testing::model_resolver;
using evaluation::testing::mul;
using evaluation::testing::ptuple;
using evaluation::testing::pvar;
using evaluation::testing::range_to;
using evaluation::testing::sub;
using evaluation::testing::tuple;
using evaluation::testing::var;
using testing::filter_of;
using testing::flat_map_of;

// `back` is the returned tree after a fresh type check, and `back_text` shows that tree as it was
// before the check.
struct RoundTrip {
  typing::ExprRef original;
  typing::ExprRef back;
  std::string back_text;
};

RoundTrip round_trip(const LRef& tree) {
  typing::ExprRef original = checked(tree);
  // The conversion needs somewhere to record its typing facts; nothing here reads them.
  PlainTypingFacts facts;
  const BQExpr<PlainExtension> converted =
      expression_to_bq_expr(original->inner, conversion_env_new(), facts);
  Converted<TreeRef> back = convert_expr_boxed(converted);
  if (!back) {
    // After a failure the original stands in for the result, so the caller's comparisons run
    // without adding errors of their own; the test has already been marked as failed.
    ADD_FAILURE() << "the way back failed: " << support::debug_string(back.error());
    return {original, original, ""};
  }
  // Checking the returned tree again means its type is inferred anew and not carried over from the
  // original.
  return {original, checked(*back), ast::display_expr((*back)->inner)};
}

// The value returned on failure is only a filler, since the failure has been recorded by then.
values::Value value_of(const evaluation::SharedNameResolver& resolver, const typing::ExprRef& e) {
  auto r = evaluation::lower_and_evaluate(resolver, *e);
  if (!r) {
    ADD_FAILURE() << "evaluation failed: " << message(r.error());
    return values::bool_value(false);
  }
  return std::move(*r);
}

void expect_same_type_and_value(const RoundTrip& r) {
  // Asks for equivalent types, not identical ones, as the way back may write the same type
  // differently.
  EXPECT_TRUE(
      typing::types_equivalent(typing::recorded_type(*r.original), typing::recorded_type(*r.back)))
      << ast::display_type(typing::recorded_type(*r.original)) << " vs "
      << ast::display_type(typing::recorded_type(*r.back));
  // Both sides are evaluated against one resolver, so they see the same model data and a
  // difference can only come from the expressions.
  const auto resolver = model_resolver();
  // Values are compared through their debug text, and a mismatch prints the returned expression.
  EXPECT_EQ(debug_of(value_of(resolver, r.original)), debug_of(value_of(resolver, r.back)))
      << r.back_text;
}

LRef range_n() { return range_to(var("n")); }
// A lambda with one parameter in slot 0; the body refers to it as `bvar(0)`, and the hint only
// supplies the name.
LRef lam0(const char* hint, LRef body) { return lam(pvar(0, hint), std::move(body)); }
LRef ge(LRef a, LRef b) {
  return typing::testing_latex::compare(ast::ComparisonOp::Geq, std::move(a), std::move(b));
}
LRef sum_of(LRef x) { return fold(ast::OverloadedFoldOp::Sum, std::move(x)); }

TEST(RoundTrip, StreamsFoldsDictionariesAndSlicesKeepTypeAndValue) {
  // Each case takes another route through the conversion: a map, a filter below a map, a product
  // bound by a tuple pattern, an inner range that depends on the outer variable, a maximum, a fold
  // straight over an array, the values of a generated dictionary, and a slice. In the flat map the
  // range for i = 0 is empty, so the sum must cope with an inner stream that yields nothing.
  const std::vector<LRef> cases = {
      sum_of(
          map_over(lam0("i", mul(sub(var("c"), {bvar(0)}), sub(var("v"), {bvar(0)}))), range_n())),
      sum_of(map_over(lam0("i", sub(var("c"), {bvar(0)})),
                      filter_of(lam0("i", ge(bvar(0), lit(1))), range_n()))),
      sum_of(map_over(lam(ptuple({pvar(0, "i"), pvar(1, "j")}), mul(bvar(0, 0), bvar(0, 1))),
                      e(ast::build::to_stream(tuple({range_n(), range_to(var("m"))}))))),
      sum_of(flat_map_of(lam0("i", range_to(bvar(0))), range_to(var("m")))),
      fold(ast::OverloadedFoldOp::Max, map_over(lam0("i", sub(var("c"), {bvar(0)})), range_n())),
      sum_of(var("c")),
      sum_of(e(ast::build::dict_op(
          ast::located(ast::DictOpKind::Values),
          e(ast::build::gen_dict(range_n(), lam0("i", sub(var("c"), {bvar(0)}))))))),
      sum_of(sub(var("c"), {e(ast::build::slice(ast::located(
                               ast::SliceSpec<ast::LatexPhase>{lit(0), lit(2), std::nullopt})))})),
  };
  for (const LRef& tree : cases) expect_same_type_and_value(round_trip(tree));
}

TEST(RoundTrip, AFilterComesBackAsAFilterThenAMap) {
  // The filter has no map of its own. The way back still adds one, because it writes a stream as
  // its conditions followed by a map to the term.
  const RoundTrip r = round_trip(filter_of(lam0("i", ge(bvar(0), lit(1))), range_n()));
  // Variables print as name, suffix and nonce, so the search stops after "i_0_" and does not
  // depend on which nonce was drawn.
  EXPECT_NE(r.back_text.find("range(n).filter(lambda i_0_"), std::string::npos) << r.back_text;
  EXPECT_NE(r.back_text.find(").map(lambda i_0_"), std::string::npos) << r.back_text;
}

TEST(RoundTrip, ATenThousandTermChainConvertsBothWays) {
  LRef chain = var("x");
  // Nests to the left, as ((x + v[0]) + v[1]) and so on, so the depth grows with each term. The
  // remainder keeps the index at 0, 1 or 2, within the data that the evaluation reads.
  for (int i = 0; i < 10000; ++i) chain = add(std::move(chain), sub(var("v"), {lit(i % 3)}));
  // Type checking, both conversions, printing and evaluation all have to handle the full depth.
  expect_same_type_and_value(round_trip(chain));
}

}  // namespace
}  // namespace bq::egraph
