// Trees deeper than the ordinary stack, and values shown as expressions.
#include <gtest/gtest.h>

#include "../typing/deep_levels.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "eval_fixtures.h"
#include "evaluation/value_to_expression.h"

namespace bq::evaluation::testing {
namespace {

TEST(DeepExpressions, AChainBuiltInALoopEvaluates) {
  const int levels = typing::testing_depth::kDeepLevels;
  auto r = model_resolver();
  LRef chain = var("x");
  // The tree nests to the left, one level per addition, so its depth grows with `levels` and `x`
  // lies at the very bottom.
  for (int i = 0; i < levels; ++i) chain = add(chain, var("y"));
  auto sum = eval_as_function(r, *checked(chain));
  ASSERT_TRUE(sum.has_value()) << message(sum.error());
  ASSERT_EQ(sum->kind(), values::FunctionRepr::Kind::Sum);
  // The nested additions end up as one flat sum: `x` gives one term and each level gives another.
  // Repeated uses of `y` are not merged, or there would be two terms.
  EXPECT_EQ(sum->sum_node().terms.size(), static_cast<std::size_t>(levels) + 1);
  EXPECT_EQ(r->lookups["y"], 1);
}

TEST(DeepExpressions, AFailureAtTheBottomReachesTheTop) {
  const int levels = typing::testing_depth::kDeepLevels;
  auto r = model_resolver();
  LRef chain = var("bad");
  for (int i = 0; i < levels; ++i) chain = add(chain, lit(1));
  auto failed = lower_and_evaluate(r, *checked(chain));
  ASSERT_FALSE(failed.has_value());
  const auto& items = failed.error().call_stack.items;
  // There is one item for `bad` and one for each addition above it, innermost first. Being an
  // ASSERT, it also protects the indexing below from a stack that is too short.
  ASSERT_EQ(items.size(), static_cast<std::size_t>(levels) + 1);
  // The innermost levels show their whole sub-expression; the outer ones their top levels.
  EXPECT_EQ(diagnostics::compiler_item_text(items[0]), "evaluating expression `bad`");
  EXPECT_EQ(diagnostics::compiler_item_text(items[2]), "evaluating expression `bad + 1 + 1`");
  const std::string outermost = diagnostics::compiler_item_text(items.back());
  // `rfind` with position 0 can match at the start alone, so this is a prefix test. The text
  // begins with dots because the deep left end of the chain is cut off.
  EXPECT_EQ(outermost.rfind("evaluating expression `... + 1 + 1", 0), 0u)
      << outermost.substr(0, 200);
  // The bound does not depend on `levels`: the text of an outer item must not grow with the depth
  // of the tree.
  EXPECT_LT(outermost.size(), 1000u);
}

TEST(DeepExpressions, AFailingTermInTheMiddleOfAChainNamesEverySumAboveIt) {
  auto r = model_resolver();
  LRef chain = var("x");
  // The chain reads x + y + y + bad + y + y + y. The additions at levels 1 and 2 lie below the
  // failure and do not appear in the stack; `bad` and the additions at levels 3 to 6 give the five
  // expected items.
  for (int level = 1; level <= 6; ++level) chain = add(chain, var(level == 3 ? "bad" : "y"));
  auto failed = lower_and_evaluate(r, *checked(chain));
  ASSERT_FALSE(failed.has_value());
  const std::vector<std::string> expected = {"evaluating expression `bad`",
                                             "evaluating expression `x + y + y + bad`",
                                             "evaluating expression `x + y + y + bad + y`",
                                             "evaluating expression `x + y + y + bad + y + y`",
                                             "evaluating expression `x + y + y + bad + y + y + y`"};
  EXPECT_EQ(item_texts(failed.error()), expected);
  EXPECT_EQ(r->lookups["y"], 1);
}

std::string shown(const Value& v, std::uint64_t depth = 0) {
  return ast::display_expr(value_to_expression(depth, v)->inner);
}

TEST(ValueToExpression, EveryKindHasARendering) {
  using values::FunctionRepr;
  std::vector<Value> two_variables;
  // A dictionary with no keys whose membership test answers false; it is rendered inside the tuple
  // case, as a placeholder text and not as its contents.
  const Value dict = values::dict_value(containers::DelayedDict<Value>{
      containers::from_vec(std::vector<containers::Subscript>{}),
      [](const containers::Subscript&) { return false; },
      [](const containers::Subscript&) { return values::integer_value(0); }});
  const Value stream = values::stream_value(values::StreamForm{values::StreamForm::Range{0, 3}});
  const Value jagged = values::jagged_value(containers::jagged_from_values<Value>({}));
  struct Case {
    const char* what;
    Value value;
    const char* text;
  };
  // Function values have three renderings here: a constant shows as its number, a lone variable as
  // a tagged id, and a sum of two variables as "<function>" without its terms.
  const std::vector<Case> cases = {
      {"integer", values::integer_value(3), "3"},
      {"float", values::float_value(2.5), "2.5"},
      {"boolean", values::bool_value(true), "true"},
      {"string", values::string_value("a"), "\"a\""},
      {"tuple", values::tuple_value({values::integer_value(1), dict}), "(1, <dictionary>)"},
      {"stream", stream, "<set>"},
      {"jagged array", jagged, "<jagged array>"},
      {"error",
       values::error_value(
           values::eval_error({diagnostics::CompilerErrorMessage::Impossible{"e"}})),
       "<error>"},
      {"tensor", int_array({1, 2}), "<tensor with shape [2]>"},
      {"constant function",
       values::function_value(FunctionRepr::constant(numbers::Number::integer(7))), "7"},
      {"one variable", values::function_value(FunctionRepr::dec_var(5)), "<decision variable 5>"},
      {"function",
       values::function_value(
           values::function_add(FunctionRepr::dec_var(0), FunctionRepr::dec_var(1))),
       "<function>"},
      {"empty option", values::option_value(std::nullopt), "None"},
      {"present option", values::option_value(values::integer_value(4)), "Some(4)"},
      {"slice with a stop",
       values::slice_value(std::nullopt, values::integer_value(2), std::nullopt), ":2"},
      {"comparison",
       values::comparison_value(ast::ComparisonOp::Leq,
                                values::function_value(FunctionRepr::dec_var(1)),
                                values::integer_value(3)),
       "<decision variable 1> <= 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.value), c.text) << c.what;
}

TEST(ValueToExpression, LambdasRenderOnASymbolicParameter) {
  auto r = model_resolver();
  // lambda i: c[i] + 2.5 renders its body on a symbolic parameter: c is read, i stays.
  Value f = eval_ok(r, lam(pvar(0, "i"), add(sub(var("c"), {bvar(0)}), flt(2.5)), lt(lnatural())));
  EXPECT_EQ(shown(f), "lambda i: <tensor with shape [3]>[i] + 2.5");
  // Operations on the parameter stay symbolic and read back as the same operations.
  struct Case {
    LRef body;
    const char* text;
  };
  // In the last case the inner lambda is applied to 1 during rendering: `bvar(0)` is j and becomes
  // 1, while `bvar(1)` is the outer i and stays, which gives 1 + i.
  const std::vector<Case> cases = {
      {mul(var("x"), bvar(0)), "lambda i: <decision variable 0> * i"},
      {add(bvar(0), lit(2)), "lambda i: i + 2"},
      {compare(ast::ComparisonOp::Leq, bvar(0), lit(3)), "lambda i: i <= 3"},
      {app(lam(pvar(0, "j"), add(bvar(0), bvar(1)), lt(lnatural())), lit(1)), "lambda i: 1 + i"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(eval_ok(r, lam(pvar(0, "i"), c.body, lt(lnatural())))), c.text);
  // A nameless one is called x.
  Value g = values::make_lam([](Value v) { return v; });
  EXPECT_EQ(shown(g), "lambda x: x");
}

}  // namespace
}  // namespace bq::evaluation::testing
