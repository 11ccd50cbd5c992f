// The entry points: expected types, naturals, functions, tensors and dimension lengths, with
// the call-stack items they add.
#include <gtest/gtest.h>

#include <vector>

#include "diagnostics/records/compiler_call_stack.h"
#include "eval_fixtures.h"
#include "evaluation/family_body_memo.h"
#include "typing/inference/typing_env.h"
#include "values/function_repr.h"
#include "values/value_conversion.h"

namespace bq::evaluation::testing {
namespace {

using values::EvalResult;

// Expected type for the `eval_expr_as` calls below. It is the same static natural type that the
// tests declare for names such as `m`, so those match it exactly, while a binary must be accepted
// as a type below it.
TypedTypeRef natural() { return TypedTypeRef(typing::static_natural()); }

// A resolver whose `n` holds `v` (typed a static natural whatever it holds).
std::shared_ptr<MapResolver> with_n(Value v) {
  // `model_resolver` already gives `n` the value 3, so the value has to be assigned over it;
  // `emplace` would leave the 3 in place. The type of `n` comes from `model_env` through
  // `checked`, which is why even a string can be held here without a typing error.
  auto r = model_resolver();
  r->values.insert_or_assign("n", std::move(v));
  return r;
}

// Typing passes in each case because `n` is declared natural, so what is tested is the conversion
// of the held value. A float with an integral value is accepted, 3.0 giving 3, while 2.5, -1 and a
// string are refused.
TEST(EvalAsNatural, NaturalsAndWhatIsNot) {
  struct Case {
    Value held;
    std::optional<std::uint64_t> natural;
    // Null exactly when `natural` is set; the loop reads it only for the refused cases.
    const char* message;
  };
  const std::vector<Case> cases = {
      {values::integer_value(7), 7, nullptr},
      {values::float_value(3.0), 3, nullptr},
      {values::integer_value(-1), std::nullopt,
       "Internal error: Must be natural, but got Constant(Integer(-1))."},
      {values::float_value(2.5), std::nullopt,
       "Internal error: Must be natural, but got Constant(Float(2.5))."},
      {values::string_value("a"), std::nullopt,
       "Internal error: Must be natural, but got String(\"a\")."},
  };
  for (const Case& c : cases) {
    EvalResult<std::uint64_t> n = eval_as_natural(with_n(c.held), *checked(var("n", line(2))));
    if (c.natural) {
      ASSERT_TRUE(n.has_value()) << message(n.error());
      EXPECT_EQ(*n, *c.natural);
      continue;
    }
    // The streamed `*n` is evaluated only if the assertion fails, that is when a value is present,
    // so the dereference is valid there.
    ASSERT_FALSE(n.has_value()) << *n;
    EXPECT_EQ(message(n.error()), c.message);
    // The lookup of `n` succeeds and only the conversion fails, so there is one item, the one
    // naming the expected type, and no plain "evaluating expression `n`".
    EXPECT_EQ(item_texts(n.error()),
              (std::vector<std::string>{"evaluating expression `n` as type `natural`"}));
    EXPECT_EQ(diagnostics::compiler_item_span(n.error().call_stack.items[0]), line(2));
  }
}

// `bad` is declared natural in `model_env` but has no value in `model_resolver`: it types, then
// fails on lookup. The whole list is compared, so both the order, innermost first, and the
// repeated typed item are fixed by this test.
TEST(EvalAsNatural, AnEvaluationFailureCarriesBothTypedItems) {
  auto r = model_resolver();
  auto n = eval_as_natural(r, *checked(var("bad")));
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(item_texts(n.error()), (std::vector<std::string>{
                                       "evaluating expression `bad`",
                                       "evaluating expression `bad` as type `natural`",
                                       "evaluating expression `bad` as type `natural`",
                                   }));
}

TEST(EvalExprAs, RecordedTypeMustBeTheExpectedOneOrBelow) {
  auto r = model_resolver();
  // `checked` types against a fresh `model_env`, which knows neither `b` nor `k`. The test
  // therefore extends an environment of its own and calls `infer_type` directly.
  typing::TypingEnv env = model_env();
  env.declare(name("b"), typing::static_binary());
  env.declare(name("k"), typing::scalar(ast::Stage::Static, ast::ScalarKind::Integer));
  r->values.emplace("b", values::integer_value(1));
  // The value 2 would make a valid natural, so the refusal of `k` can only come from its recorded
  // type, int.
  r->values.emplace("k", values::integer_value(2));
  auto binary = typing::infer_type(env, var("b"));
  auto integer = typing::infer_type(env, var("k"));
  auto accepted = eval_expr_as(r, *std::get<typing::ExprRef>(binary), natural());
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(debug_of(*accepted), "Constant(Integer(1))");
  auto refused = eval_expr_as(r, *std::get<typing::ExprRef>(integer), natural());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(message(refused.error()),
            "Internal error: Inconsistent types! Expression expected to be natural, but got type "
            "int; expression: k.");
  // The resolver counts each lookup, failed ones included. A count of zero shows that the type is
  // compared before anything is evaluated.
  EXPECT_EQ(r->lookups.count("k"), 0u);
}

// A memo of rows' sides knows the types it found below the expected one, a few typed in turn,
// and checks any other: a side typed above it is refused after them as without the memo.
TEST(EvalExprAs, AMemoKnowsOnlyTheTypesFoundBelowTheExpected) {
  auto r = model_resolver();
  typing::TypingEnv env = model_env();
  // The order matters: `sides` is filled in the same order, the loop stops one short of the end,
  // and `sides.back()` must be the integer `k`.
  const char* const names[] = {"b", "c", "m", "p", "q", "k"};
  for (const char* n : {"b", "c"}) env.declare(name(n), typing::static_binary());
  for (const char* n : {"m", "p", "q"}) env.declare(name(n), typing::static_natural());
  env.declare(name("k"), typing::scalar(ast::Stage::Static, ast::ScalarKind::Integer));
  std::vector<typing::ExprRef> sides;
  for (const char* n : names) {
    // `emplace` keeps an entry that is already there, so `c` still holds the float array from
    // `model_resolver` and `m` its 4. The loop below only asks that a value comes back, not which
    // one.
    r->values.emplace(n, values::integer_value(1));
    sides.push_back(std::get<typing::ExprRef>(typing::infer_type(env, var(n))));
  }
  const TypedTypeRef expected = natural();
  FamilyBodyMemo memo;
  // The five sides below `natural` in turn, twice, then the integer one.
  for (int round = 0; round < 2; ++round)
    for (std::size_t k = 0; k + 1 < sides.size(); ++k)
      EXPECT_TRUE(eval_expr_as(r, *sides[k], expected, &memo).has_value()) << names[k];
  auto refused = eval_expr_as(r, *sides.back(), expected, &memo);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(message(refused.error()),
            "Internal error: Inconsistent types! Expression expected to be natural, but got type "
            "int; expression: k.");
}

// `x` is typed as a dynamic float throughout; the kind of value held decides the outcome. Numbers
// and decision variables become functions, and so does a tensor with no axes, through its single
// element.
TEST(EvalAsFunction, ScalarsBecomeFunctionsOtherKindsAreRefused) {
  struct Case {
    const char* what;
    Value held;
    const char* function;  // the function's debug form, or null when refused
    // Only the start of the expected message, null when the value is accepted.
    const char* message;
  };
  const std::vector<Case> cases = {
      {"number", values::float_value(2.5), "Constant(Float(2.5))", nullptr},
      {"decision variable", values::function_value(values::FunctionRepr::dec_var(4)),
       "DecVar(DecisionVarId(4))", nullptr},
      {"tensor without axes",
       values::tensor_value(containers::DelayedArray<Value>(
           containers::Dims{}, containers::array_producer<Value>(
                                   [](containers::Index) { return values::integer_value(6); }))),
       "Constant(Integer(6))", nullptr},
      {"one-axis tensor", int_array({1, 2}), nullptr,
       "Internal error: Inconsistent types! Expected a function, but got tensor "},
      {"boolean", values::bool_value(true), nullptr,
       "Internal error: Inconsistent types! Expected a function, but got boolean (Bool(true))."},
  };
  for (const Case& c : cases) {
    // Each case gets a resolver of its own, with the decision variable that `x` normally holds
    // replaced.
    auto r = model_resolver();
    r->values.insert_or_assign("x", c.held);
    auto f = eval_as_function(r, *checked(var("x", line(6))));
    if (c.function) {
      ASSERT_TRUE(f.has_value()) << c.what << ": " << message(f.error());
      // The result is a bare function, so it is wrapped in a value again for `debug_of` to print;
      // this adds the `Function(...)` around the expected text.
      EXPECT_EQ(debug_of(values::function_value(std::move(*f))),
                std::string("Function(") + c.function + ")")
          << c.what;
      continue;
    }
    ASSERT_FALSE(f.has_value()) << c.what;
    // `rfind` with position 0 can match only at the start, which makes this a prefix test. The
    // tensor case needs it, since its message goes on after "got tensor " with text the case does
    // not spell out.
    EXPECT_EQ(message(f.error()).rfind(c.message, 0), 0u) << c.what << ": " << message(f.error());
    EXPECT_EQ(item_texts(f.error()),
              (std::vector<std::string>{"evaluating expression `x` as a function"}))
        << c.what;
  }
}

TEST(LowerAndEvaluateArray, ArraysOnly) {
  auto r = model_resolver();
  auto number = lower_and_evaluate_array(r, *checked(lit(3)));
  ASSERT_FALSE(number.has_value());
  EXPECT_EQ(message(number.error()),
            "Internal error: Inconsistent types! Expected a tensor, but got integer.");
  // A value of the wrong kind is refused with no call-stack item, unlike in `eval_as_function`,
  // which adds one.
  EXPECT_TRUE(number.error().call_stack.items.empty());

  // An element whose lazy computation failed is read as its error, not an abort.
  std::vector<Value> elements{values::integer_value(1),
                              values::error_value(values::eval_error(
                                  {diagnostics::CompilerErrorMessage::Impossible{"lost"}}))};
  r->values.insert_or_assign("v", values::tensor_value(containers::from_vec(std::move(elements))));
  auto tensor = lower_and_evaluate_array(r, *checked(var("v")));
  // The evaluation succeeds although element 1 holds an error; the failure appears only when that
  // element is read and converted below.
  ASSERT_TRUE(tensor.has_value());
  const std::size_t second[] = {1};
  auto failed = values::value_into_arithmetic_function(tensor->at(second));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(message(failed.error()), "Internal error: lost.");
}

// The same expression `v` is evaluated twice with different held values, and the alternative
// returned follows the value: a delayed array first, then a jagged one.
TEST(LowerAndEvaluateTensorLike, TensorsAndJaggedArrays) {
  auto r = model_resolver();
  auto number = lower_and_evaluate_tensor_like(r, *checked(lit(3)));
  ASSERT_FALSE(number.has_value());
  EXPECT_EQ(message(number.error()),
            "Internal error: Inconsistent types! Expected a tensor or a jagged array, but got "
            "integer.");
  // `v` is typed as an array: what is read is the value it holds.
  r->values.insert_or_assign(
      "v",
      values::tensor_value(containers::from_vec(std::vector<Value>{values::integer_value(1)})));
  auto tensor = lower_and_evaluate_tensor_like(r, *checked(var("v")));
  ASSERT_TRUE(tensor.has_value());
  EXPECT_TRUE(std::holds_alternative<containers::DelayedArray<Value>>(*tensor));
  // The entry must be replaced, not added, because `v` still holds the tensor from the step
  // before.
  r->values.insert_or_assign("v", values::jagged_value(containers::jagged_from_values(
                                      std::vector<Value>{values::integer_value(2)})));
  auto jagged = lower_and_evaluate_tensor_like(r, *checked(var("v")));
  ASSERT_TRUE(jagged.has_value());
  ASSERT_TRUE(std::holds_alternative<containers::DelayedJaggedArray<Value>>(*jagged));
  const std::uint64_t first[] = {0};
  EXPECT_EQ(debug_of(std::get<containers::DelayedJaggedArray<Value>>(*jagged).element_at(first)),
            debug_of(values::integer_value(2)));
}

TEST(EvalDimensionExpr, LengthsOfDeclaredAxes) {
  auto r = model_resolver();
  typing::TypingEnv env = model_env();
  // `m` holds 4 in `model_resolver`, so the range type bounded by it gives an axis of length 4.
  auto bound = std::get<typing::ExprRef>(typing::infer_type(env, var("m")));
  using Dim = ast::DimSpec<ast::TypedPhase>;
  // An empty optional is a success meaning that no length is known, as for an axis inferred from
  // data or indexed by all naturals. It differs from an error, on which `value()` would throw and
  // fail the test.
  EXPECT_EQ(eval_dimension_expr(r, Dim::inferred_from_data()).value(), std::nullopt);
  EXPECT_EQ(eval_dimension_expr(r, Dim::of(u(typing::static_natural()))).value(), std::nullopt);
  EXPECT_EQ(eval_dimension_expr(r, Dim::of(typing::make_range_nat_type(bound))).value(), 4u);
  auto refused = eval_dimension_expr(r, Dim::of(u(typing::bool_type())));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(message(refused.error()),
            "Internal error: Inconsistent types! Dimension expected, but got type bool.");
}

}  // namespace
}  // namespace bq::evaluation::testing
