/*
 * Prints evaluated values, errors and neutral terms in debug form and compares the text exactly.
 * Closures are shown by applying them to a fresh neutral variable and printing the body, so a
 * print environment hands out names by level and renames a hint that is already in use. Neutral
 * terms print in operator notation with the names of that environment. The tests also cover the
 * pretty layout, float precision, collapsed long arrays, and that printing leaves a saved
 * environment unchanged.
 */
#include "values/value_debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/records/compiler_call_stack.h"
#include "support/debug_writer.h"
#include "values/value_builders.h"
#include "values/value_errors.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using ast::BinaryNumericOp;

std::string debug_shown(const Value& v) { return value_debug_text(v); }

// The level is a position among the names of the print environment: with names a and b pushed,
// level 1 prints as b.
NeutralBox neutral_var(std::uint64_t level) {
  return std::make_shared<const NeutralTerm>(NeutralTerm{NeutralTerm::Var{level}});
}
// Subtraction is used because its grouping matters, so parentheses in the printed text can be
// checked.
NeutralBox sub(NeutralPair pair) {
  return std::make_shared<const NeutralTerm>(
      NeutralTerm{NeutralTerm::BinaryNumeric{{std::move(pair), BinaryNumericOp::Sub}}});
}
// The body takes the term out of its argument, so it works only when applied to a neutral value,
// which is what printing does.
Value lam_plus_one() {
  return make_lam([](Value x) {
    return neutral_value(NeutralTerm{NeutralTerm::BinaryNumeric{
        {NeutralPair{NeutralPair::NeutralLeft{x.as<Neutral>().term, I(1)}},
         BinaryNumericOp::Add}}});
  });
}

TEST(ValueDebug, PayloadForms) {
  struct Case {
    Value value;
    std::string text;
  };
  // Ignores its argument, yet its parameter is still printed as x.
  const Lam constant_one = make_lam([](Value) { return I(1); });
  // One filled and one empty row: the empty one must print as [] and leave the depth at 2.
  std::vector<containers::DelayedJaggedArray<Value>> rows;
  rows.push_back(containers::jagged_from_values(std::vector<Value>{I(1)}));
  rows.push_back(containers::jagged_from_values(std::vector<Value>{}));
  // Quotes inside strings are escaped, and whole floats keep their ".0". Names are scoped by
  // nesting: lambdas side by side both use x, while a lambda inside another with the same hint is
  // renamed. The last two rows differ just in which variable the inner body returns, so they catch
  // a body printed with the wrong name.
  const std::vector<Case> cases = {
      {comparison_value(ast::ComparisonOp::Leq, I(1), I(2)),
       "Comparison(Constant(Integer(1)) <= Constant(Integer(2)))"},
      {stream_value(StreamForm{StreamForm::Map{
           constant_one, std::make_shared<const StreamForm>(StreamForm{StreamForm::Range{0, 3}})}}),
       "Stream(Map { fun: λx. Constant(Integer(1)), inner: Range(0..3) })"},
      {dict({{containers::Subscript{
                  {containers::SubscriptItem::integer(0), containers::SubscriptItem::string("a")}},
              F(2.5)}}),
       "Dict({Subscript([Integer(0), String(\"a\")]): Constant(Float(2.5))})"},
      {dict({}), "Dict({})"},
      {jagged_value(*containers::jagged_from_rows(std::move(rows))),
       "JaggedArray(JaggedArray { data: [[Constant(Integer(1))], []], dim: 2 })"},
      {tuple_value({}), "Tuple(Tuple([]))"},
      {tuple_value({I(1), bool_value(false)}), "Tuple(Tuple([Constant(Integer(1)), Bool(false)]))"},
      {F(1.0), "Constant(Float(1.0))"},
      {S("a\"b"), "String(\"a\\\"b\")"},
      {option_value(I(2)), "Option(Some(Constant(Integer(2))))"},
      {option_value(std::nullopt), "Option(None)"},
      {slice_value(I(1), std::nullopt, std::nullopt),
       "Slice(Slice { start: Some(Constant(Integer(1))), stop: None, step: None })"},
      {function_value(FunctionRepr::dec_var(0)), "Function(DecVar(DecisionVarId(0)))"},
      {lam_plus_one(), "Lam(λx. Neutral(x + Constant(Integer(1))))"},
      // Two lambdas side by side each print with their own copy of the names.
      {tuple_value({lam_plus_one(), lam_plus_one()}),
       "Tuple(Tuple([Lam(λx. Neutral(x + Constant(Integer(1)))), Lam(λx. Neutral(x + "
       "Constant(Integer(1))))]))"},
      // A lambda inside a lambda with the same hint gets a fresh name.
      {make_lam([](Value x) { return make_lam([x](Value) { return x; }); }),
       "Lam(λx. Lam(λx_    1. Neutral(x)))"},
      {make_lam([](Value) { return make_lam([](Value y) { return y; }); }),
       "Lam(λx. Lam(λx_    1. Neutral(x_    1)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_shown(c.value), c.text);
}

TEST(ValueDebug, ALambdaThatFailsShowsItsError) {
  EvalError e = eval_error({diagnostics::CompilerErrorMessage::Impossible{"boom"}});
  e.push_item({diagnostics::CompilerCallStackItem::EvalExpr{"x + 1", {}}});
  // Clones the error on each application, because the original is still needed for the expected
  // text below.
  const Value failing = make_lam([&e](Value) { return error_value(clone_eval_error(e)); });
  const std::string text = debug_shown(failing);
  EXPECT_EQ(text, "Lam(λx. Error: " + diagnostics::compiler_error_record_text(e) + ")");
  // Searching from position 0 makes this a prefix test. It pins the start of the record text,
  // which the comparison above takes from the same function that it would have to match.
  EXPECT_EQ(text.rfind("Lam(λx. Error: Error {message: ", 0), 0u) << text;
}

// An error value prints its error and call stack by their debug forms; the values the error
// holds print as values, each with fresh names, in the writer's layout and precision.
TEST(ValueDebug, AnErrorValuePrintsItsErrorWithItsCallStack) {
  EvalError missing = invalid_dict_key_error(tuple_value({I(1), S("s")}));
  missing.push_item({diagnostics::CompilerCallStackItem::EvalExpr{"d[1, \"s\"]", {}}});
  const Value error = error_value(std::move(missing));
  EXPECT_EQ(debug_shown(error),
            "Error(ErrorValue(WithCallStack { error: InvalidDictKey { value: "
            "Tuple(Tuple([Constant(Integer(1)), String(\"s\")])) }, call_stack: "
            "CallStack([EvalExpr { repr: \"d[1, \\\"s\\\"]\", loc: NoSrcSpan }]) }))");
  // The pretty layout puts each nested item on its own line with a trailing comma, and the value
  // inside the error follows it at the right indentation. The quotes in the call-stack entry stay
  // escaped in this layout too.
  EXPECT_EQ(written([&](support::DebugWriter& w) { w.value(error); }, true), R"x(Error(
    ErrorValue(
        WithCallStack {
            error: InvalidDictKey {
                value: Tuple(
                    Tuple(
                        [
                            Constant(
                                Integer(
                                    1,
                                ),
                            ),
                            String(
                                "s",
                            ),
                        ],
                    ),
                ),
            },
            call_stack: CallStack(
                [
                    EvalExpr {
                        repr: "d[1, \"s\"]",
                        loc: NoSrcSpan,
                    },
                ],
            ),
        },
    ),
))x");

  // A value held by an error is printed as fully as any other: the lambda in the head shows its
  // body.
  const Value called = error_value(invalid_application_error(lam_plus_one(), {}));
  EXPECT_EQ(debug_shown(called),
            "Error(ErrorValue(WithCallStack { error: InvalidApplication { head: Lam(λx. "
            "Neutral(x + Constant(Integer(1)))), loc: NoSrcSpan }, call_stack: CallStack([]) }))");
  // Subscripts stored in an error still print as values.
  const Value subscripts =
      error_value(eval_error({diagnostics::CompilerErrorMessage::JaggedSubscriptOutOfBound{
          subscript_value_records(std::vector<Value>{F(0.125), I(7)})}}));
  std::string rounded;
  support::StringSink sink(rounded);
  // Built by hand to set the precision to one decimal: 0.125 becomes 0.1 inside the error, and the
  // integer 7 is unaffected.
  support::DebugWriter w(sink, support::DebugOptions(false, 1));
  w.value(subscripts);
  EXPECT_EQ(rounded,
            "Error(ErrorValue(WithCallStack { error: JaggedSubscriptOutOfBound { subscripts: "
            "[Constant(Float(0.1)), Constant(Integer(7))] }, call_stack: CallStack([]) }))");
}

TEST(ValueDebug, TensorsAreMaterialisedAndLongAxesCollapsed) {
  std::vector<Value> four = {I(1), I(2), I(3), I(4)};
  // Printing reads the delayed elements and then describes the resulting array. Strides [2, 1]
  // mean that one step along the first axis passes two elements, one row.
  EXPECT_EQ(debug_shown(tensor({2, 2}, four)),
            "Tensor(DelayedArray(shape=[2, 2], [[Constant(Integer(1)), Constant(Integer(2))],\n"
            " [Constant(Integer(3)), Constant(Integer(4))]], shape=[2, 2], strides=[2, 1], "
            "layout=C, dynamic ndim=2))");
  // 50 rows of 12 numbered from 0, so an element at [row, column] is row * 12 + column and its
  // number tells where it came from.
  std::vector<Value> many;
  for (int i = 0; i < 600; ++i) many.push_back(I(i));
  const std::string collapsed = debug_shown(tensor({50, 12}, many));
  // 5 rows, "...", 5 rows; in each row 5 entries around "...".
  EXPECT_NE(collapsed.find("[Constant(Integer(0)), Constant(Integer(1)), Constant(Integer(2)), "
                           "Constant(Integer(3)), Constant(Integer(4)), ..., Constant(Integer(7))"),
            std::string::npos)
      << collapsed;
  // The row axis is shortened as well. Row 5 would begin with 5 * 12 = 60, which must be absent,
  // while 599, the last element of the last row, must be present.
  EXPECT_NE(collapsed.find("],\n ...,\n ["), std::string::npos) << collapsed;
  EXPECT_EQ(collapsed.find("Constant(Integer(60))"), std::string::npos);
  EXPECT_NE(collapsed.find("Constant(Integer(599))"), std::string::npos);
}

TEST(ValueDebug, NeutralTermsPrintInOperatorNotation) {
  struct Case {
    NeutralTerm term;
    std::string text;
  };
  ValuePrintEnv env;
  // Gives levels 0 to 3 the names a, b, c and s; a level without a name, such as 7, prints as _7.
  for (const char* name : {"a", "b", "c", "s"}) fresh_name_push(env, support::Symbol::intern(name));
  // A subtraction on the right needs parentheses, as a - (b - c) differs from a - b - c; on the
  // left they are dropped. Operands of ! and receivers of methods are parenthesised when they are
  // operators themselves. A roll count that is not set is left out. In the filter the stream is
  // the right operand yet prints first, as the receiver. The subscript row holds a whole value
  // rather than a term, hence the Neutral(a) around its name.
  const std::vector<Case> cases = {
      {NeutralTerm{NeutralTerm::Var{0}}, "a"},
      {NeutralTerm{NeutralTerm::Var{7}}, "_7"},
      {*sub(NeutralPair{NeutralPair::NeutralBoth{
           neutral_var(0),
           sub(NeutralPair{NeutralPair::NeutralBoth{neutral_var(1), neutral_var(2)}})}}),
       "a - (b - c)"},
      {*sub(NeutralPair{NeutralPair::NeutralBoth{
           sub(NeutralPair{NeutralPair::NeutralBoth{neutral_var(0), neutral_var(1)}}),
           neutral_var(2)}}),
       "a - b - c"},
      {NeutralTerm{NeutralTerm::UnaryLogical{
           {std::make_shared<const NeutralTerm>(NeutralTerm{NeutralTerm::Comparison{
               {NeutralPair{NeutralPair::NeutralBoth{neutral_var(0), neutral_var(1)}},
                ast::ComparisonOp::Eql}}})}}},
       "! (a == b)"},
      {NeutralTerm{
           NeutralTerm::Roll{{NeutralPair{NeutralPair::NeutralLeft{neutral_var(0), I(1)}}}, 1}},
       "a.roll(Constant(Integer(1)), roll=1)"},
      {NeutralTerm{
           NeutralTerm::Roll{{NeutralPair{NeutralPair::NeutralLeft{neutral_var(0), I(1)}}}, {}}},
       "a.roll(Constant(Integer(1)))"},
      {NeutralTerm{
           NeutralTerm::Filter{{NeutralPair{NeutralPair::NeutralRight{S("f"), neutral_var(3)}}}}},
       "s.filter(String(\"f\"))"},
      {NeutralTerm{NeutralTerm::Rows{
           {std::make_shared<const NeutralTerm>(NeutralTerm{NeutralTerm::BinaryNumeric{
               {NeutralPair{NeutralPair::NeutralBoth{neutral_var(0), neutral_var(1)}},
                BinaryNumericOp::Add}}})}}},
       "(a + b).rows()"},
      {NeutralTerm{NeutralTerm::App{neutral_var(0), I(3)}}, "a(Constant(Integer(3)))"},
      {NeutralTerm{
           NeutralTerm::Subscript{neutral_value(NeutralTerm{NeutralTerm::Var{0}}), {I(1), I(2)}}},
       "Neutral(a)[Constant(Integer(1)), Constant(Integer(2))]"},
      {NeutralTerm{NeutralTerm::TensorFold{{neutral_var(0), ast::OverloadedFoldOp::Max}}},
       "max(a)"},
  };
  for (const Case& c : cases) {
    std::string out;
    print_value_notation(c.term, env, out);
    EXPECT_EQ(out, c.text);
  }
}

// The suffix and the level follow different rules: a suffix counts the uses of a name that are
// live now, while a level keeps growing even after a pop.
TEST(ValueDebug, FreshNamesCountLiveUsesAndNeverReuseLevels) {
  ValuePrintEnv env;
  const support::Symbol x = support::Symbol::intern("x");
  EXPECT_EQ(fresh_name_push(env, x), std::make_pair(std::uint64_t{0}, x));
  EXPECT_EQ(fresh_name_push(env, x).second.text(), "x_    1");
  EXPECT_EQ(fresh_name_push(env, x).second.text(), "x_    2");
  // Removes the third x, which frees its suffix but not its level.
  fresh_name_pop(env);
  const auto again = fresh_name_push(env, x);
  // Two names are live here, yet the new level is 3, not 2. Reusing 2 could confuse the new
  // variable with the one just popped. The suffix does return to 2.
  EXPECT_EQ(again.first, 3u);
  EXPECT_EQ(again.second.text(), "x_    2");
  // Counts are kept per name, so the live uses of x do not affect y.
  EXPECT_EQ(fresh_name_push(env, support::Symbol::intern("y")).second.text(), "y");
  ValuePrintEnv empty;
  // Popping an empty environment has no effect.
  fresh_name_pop(empty);
  EXPECT_TRUE(empty.names.empty());
}

TEST(ValueDebug, AValueWithAStatePrintsUnderACopyOfIt) {
  ValuePrintEnv env;
  fresh_name_push(env, support::Symbol::intern("x"));  // a live `x`: the lambda's is renamed
  // Snapshot to compare the paired state with after each print.
  const ValuePrintEnv before = env;
  const Value identity = make_lam([](Value v) { return v; });
  const WithDebugState paired{env, identity};
  const std::string expected =
      written([&](support::DebugWriter& w) { fmt_value_debug(w, identity, env); });
  // Shows that the live x really forces a renaming. Without it the comparisons below could agree
  // while ignoring the environment.
  EXPECT_NE(expected.find("λx_    1. "), std::string::npos) << expected;
  // Prints twice because a name left behind by the first round would change the suffix in the
  // second.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(written([&](support::DebugWriter& w) { debug_fmt(w, paired); }), expected);
    EXPECT_EQ(paired.state.names.size(), before.names.size());
    EXPECT_EQ(paired.state.name_counts, before.name_counts);
  }
  // The optional form wraps the same text in Some, with the lambda still renamed under the
  // environment; an absent value prints as None.
  EXPECT_EQ(written([&](support::DebugWriter& w) { fmt_optional_value_debug(w, identity, env); }),
            "Some(" + expected + ")");
  EXPECT_EQ(
      written([&](support::DebugWriter& w) { fmt_optional_value_debug(w, std::nullopt, env); }),
      "None");
  EXPECT_EQ(debug_shown(slice_value(I(1), std::nullopt, std::nullopt)),
            "Slice(Slice { start: Some(Constant(Integer(1))), stop: None, step: None })");
  EXPECT_EQ(debug_shown(option_value(I(2))), "Option(Some(Constant(Integer(2))))");
  EXPECT_EQ(debug_shown(option_value(std::nullopt)), "Option(None)");
}

TEST(ValueDebug, SubscriptValueListsPrintTheirItems) {
  // Subscript items are plain integers and strings with no variables to name, so printing them
  // with an empty environment must match the writer's ordinary list output.
  const std::vector<containers::SubscriptValue> items = {containers::SubscriptValue::integer(1),
                                                         containers::SubscriptValue::string("a")};
  EXPECT_EQ(written([&](support::DebugWriter& w) { fmt_value_list_with_env(w, items, {}); }),
            written([&](support::DebugWriter& w) { w.value(items); }));
  // An empty list prints as bare brackets.
  EXPECT_EQ(written([&](support::DebugWriter& w) { fmt_value_list_with_env(w, {}, {}); }), "[]");
}

}  // namespace
}  // namespace bq::values
