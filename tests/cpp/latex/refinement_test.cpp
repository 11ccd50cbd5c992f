// The refinement before rendering: its schedule, the rule sets it declares, and what they make
// of expressions (constants combined, signs moved, memberships in naturals, set operations on
// streams, fold range hints), and its failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine_text.h"
#include "egraph/expr_encoding.h"
#include "egraph/universe.h"
#include "eqsat/printer.h"
#include "latex/refinement/engine_pass.h"
#include "latex/refinement/refinement.h"

namespace bq::latex::testing {
namespace {

std::string neg(const std::string& e) { return "(Call (PNeg) (ConsExprs " + e + " (NilExprs)))"; }
std::string bin(const std::string& l, const char* op, const std::string& r) {
  return "(Bin " + l + " (" + op + ") " + r + ")";
}

std::string refined(std::string_view text, bool approximate_typing = true) {
  auto r = refine_for_latex(latex_expr(text), approximate_typing);
  if (!r) return "refused";
  return engine_text(*r);
}

// The refinement's rules with approximate typing off, given the types of some subexpressions.
std::string refined_with_types(std::string_view text, const std::vector<TypeFact>& types) {
  eqsat::EGraph g = new_refine_egraph();
  auto r = run_engine_pass(g, engine_expr(text), type_facts(types), refine_schedule(false));
  if (!r) return "refused";
  return engine_text(*r);
}

TEST(RefineSchedule, ApproximateTypingAddsTheSecondRun) {
  EXPECT_EQ(eqsat::to_string(refine_schedule(false)),
            "(saturate (seq (run typing_rules) (run membership_rules) (run fold_rules) "
            "(run CONSTANT_FOLDING) (run constant_combining_rules)))");
  EXPECT_EQ(eqsat::to_string(refine_schedule(true)),
            "(saturate (seq (run typing_rules) (run approx_typing_rules) (run membership_rules) "
            "(run fold_rules) (run CONSTANT_FOLDING) (run constant_combining_rules)))");
}

TEST(RefineRuleSets, ApproximateTypingIsDeclaredOnlyWhenAsked) {
  for (bool approximate : {false, true}) {
    auto g = egraph::new_expr_universe_egraph();
    ASSERT_TRUE(g.has_value());
    ASSERT_TRUE(declare_refine_rule_sets(*g, approximate).has_value());
    // A rule set's name is bound once: declaring it again is refused exactly when it exists.
    EXPECT_EQ(!g->declare_ruleset("approx_typing_rules").has_value(), approximate);
    EXPECT_FALSE(g->declare_ruleset("constant_combining_rules").has_value());
  }
}

TEST(RefineRuleSets, AFailedDeclarationStopsTheSequence) {
  eqsat::EGraph g = new_refine_egraph();
  // The typing functions exist already: the first step is refused, and nothing after it runs.
  auto again = declare_refine_rule_sets(g, true);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(g.declare_ruleset("approx_typing_rules").has_value());
}

struct RefineCase {
  std::string input;
  std::string expected;
};

TEST(ConstantCombining, ConstantsMeetAndNegativeLiteralsGiveWay) {
  const std::string x = "$x", y = "$y";
  const RefineCase cases[] = {
      {bin(bin(x, "BSub", "#2.0"), "BSub", "#3.0"), bin(x, "BSub", "#5.0")},
      {bin(bin(x, "BAdd", "#2.0"), "BAdd", "#3.0"), bin(x, "BAdd", "#5.0")},
      // x - 2 + 3 is x - -1 in the e-graph, which prints as x + 1.
      {bin(bin(x, "BSub", "#2.0"), "BAdd", "#3.0"), bin(x, "BAdd", "#1.0")},
      {bin(bin(x, "BAdd", "#2.0"), "BSub", "#3.0"), bin(x, "BSub", "#1.0")},
      {bin(x, "BAdd", "#-3.0"), bin(x, "BSub", "#3.0")},
      {bin(x, "BSub", "#-3.0"), bin(x, "BAdd", "#3.0")},
      {bin("#-2.0", "BMul", x), neg(bin("#2.0", "BMul", x))},
      {bin("#-1.0", "BMul", x), neg(x)},
      {bin(x, "BAdd", neg(y)), bin(x, "BSub", y)},
      {bin(x, "BSub", neg(y)), bin(x, "BAdd", y)},
      // Regrouping brings the constants together.
      {bin(bin(x, "BAdd", bin(y, "BSub", "#3.0")), "BSub", "#2.0"),
       bin(bin(x, "BAdd", y), "BSub", "#5.0")},
      // Constant folding, and a lone negative literal, which has no other form.
      {bin("#2.0", "BAdd", "#3.0"), "#5.0"},
      {"#-3.0", "#-3.0"},
      {bin(x, "BMul", y), bin(x, "BMul", y)},
  };
  for (const RefineCase& c : cases) EXPECT_EQ(refined(c.input), c.expected) << c.input;
}

TEST(ConstantCombining, RegroupedSumsShareOneClass) {
  // a + (b - c) and (a + b) - c cost the same: which one prints is the extraction's choice,
  // but both forms are one class; so are a - (b - c) and (a - b) + c.
  const std::pair<std::string, std::string> pairs[] = {
      {bin("$a", "BAdd", bin("$b", "BSub", "$c")), bin(bin("$a", "BAdd", "$b"), "BSub", "$c")},
      {bin("$a", "BSub", bin("$b", "BSub", "$c")), bin(bin("$a", "BSub", "$b"), "BAdd", "$c")}};
  for (const auto& [written, regrouped] : pairs) {
    eqsat::EGraph g = new_refine_egraph();
    ASSERT_TRUE(run_engine_pass(g, engine_expr(written), {}, refine_schedule(false)).has_value());
    std::vector<eqsat::Fact> same;
    same.push_back(eqsat::fact_eq(engine_expr(written), engine_expr(regrouped)));
    EXPECT_TRUE(g.run_command(eqsat::cmd_check(std::move(same))).has_value()) << written;
  }
}

std::string fold_over(const std::string& conditions, const std::string& body,
                      const std::string& hint = "(FoldRangeHint_none)") {
  return "(Fold (Sum) " + conditions + " " + body + " " + hint + ")";
}
std::string one_condition(const std::string& c) {
  return "(ConsConditions " + c + " (NilConditions))";
}
std::string member(const std::string& element, const std::string& set, const char* kind) {
  return "(BelongTo " + element + " " + set + " (" + kind + "))";
}
const std::string kNaturalType = "(ScalarTy (Natural) (Static))";

TEST(MembershipRules, AMembershipInANaturalBecomesARange) {
  const std::string in_n = fold_over(one_condition(member("$i", "$N", "SGeneral")), "$i");
  EXPECT_EQ(refined_with_types(in_n, {{"$N", kNaturalType}}),
            fold_over(one_condition(member("$i", "$N", "SNatural")), "$i"));
  // A stream of labels keeps the kind the membership had.
  EXPECT_EQ(refined_with_types(in_n, {{"$N", "(StreamTy (CategoryLabelTy \"L\"))"}}), in_n);
  // With approximate typing a length along an axis is natural without any fact.
  const std::string in_len = fold_over(
      one_condition(
          member("$i", "(Call (PLenAt) (ConsExprs $A (ConsExprs #0.0 (NilExprs))))", "SGeneral")),
      "$i");
  EXPECT_NE(refined(in_len, true).find("(SNatural)"), std::string::npos);
  EXPECT_EQ(refined(in_len, false), in_len);
}

TEST(MembershipRules, LogicalOperatorsOnStreamsBecomeSetOperations) {
  const std::string stream = "(StreamTy (ScalarTy (Natural) (Static)))";
  EXPECT_EQ(refined_with_types(bin("$S", "BAnd", "$T"), {{"$S", stream}, {"$T", stream}}),
            bin("$S", "BIntersect", "$T"));
  EXPECT_EQ(refined_with_types(bin("$S", "BOr", "$T"), {{"$S", stream}, {"$T", stream}}),
            bin("$S", "BUnion", "$T"));
  EXPECT_EQ(refined_with_types(bin("$S", "BAnd", "$b"), {{"$S", stream}, {"$b", "(BoolTy)"}}),
            bin("$S", "BAnd", "$b"));
  // Two explicit streams combine whatever their types.
  const auto as_stream = [](const char* e) {
    return "(Call (PStream) (ConsExprs " + std::string(e) + " (NilExprs)))";
  };
  EXPECT_EQ(refined(bin(as_stream("$x"), "BOr", as_stream("$y"))), bin("$x", "BUnion", "$y"));
}

TEST(FoldRules, FoldsOverArraysAndDictionariesLearnTheirRanges) {
  const std::string dims = "(MkArrayDims (vec-of (Fixed " + kNaturalType + ")))";
  const auto array = [&](bool jagged) {
    return "(ArrayLikeTy (ScalarTy (Float) (Static)) " + dims + (jagged ? " true)" : " false)");
  };
  const std::string fold = fold_over("(NilConditions)", "$A");
  EXPECT_EQ(refined_with_types(fold, {{"$A", array(false)}}),
            fold_over("(NilConditions)", "$A", "(FoldRangeHint_some " + dims + ")"));
  EXPECT_EQ(refined_with_types(fold, {{"$A", array(true)}}), fold);
  const std::string tensor_fold =
      "(TensorFold (Sum) $A (ConsExprs #0.0 (NilExprs)) (FoldRangeHint_none))";
  EXPECT_EQ(refined_with_types(tensor_fold, {{"$A", array(false)}}),
            "(TensorFold (Sum) $A (ConsExprs #0.0 (NilExprs)) (FoldRangeHint_some " + dims + "))");

  const std::string keys = "(CategoryLabelTy \"K\")";
  const std::string value = "(ScalarTy (Float) (Static))";
  EXPECT_EQ(refined_with_types(fold, {{"$A", "(TotalDictTy " + value + " " + keys + ")"}}),
            fold_over("(NilConditions)", "$A",
                      "(FoldRangeHint_some (MkArrayDims (vec-of (Fixed " + keys + "))))"));
  // A partial dictionary also runs over the keys it holds: the hint mentions the body.
  EXPECT_EQ(
      refined_with_types(fold, {{"$A", "(PartialDictTy " + value + " " + keys + ")"}}),
      fold_over("(NilConditions)", "$A",
                "(FoldRangeHint_some (MkArrayDims (vec-of (Fixed " + keys +
                    ") (Fixed (ElementOfTy (Call (PDictKeys) (ConsExprs $A (NilExprs))))))))"));
}

TEST(ApproximateTyping, TheElementOfAMembershipIsTyped) {
  // i below a natural is a static natural; j in a stream has the stream's element type.
  eqsat::EGraph g = std::move(*egraph::new_expr_universe_egraph());
  ASSERT_TRUE(declare_refine_rule_sets(g, true).has_value());
  const std::string text = fold_over("(ConsConditions " + member("$i", "$N", "SNatural") + " " +
                                         one_condition(member("$j", "$S", "SGeneral")) + ")",
                                     bin("$i", "BAdd", "$j"));
  auto r = run_engine_pass(g, engine_expr(text),
                           type_facts({{"$S", "(StreamTy (ScalarTy (Float) (Dynamic)))"}}),
                           refine_schedule(true));
  ASSERT_TRUE(r.has_value());
  const auto check = [&](const char* facts) {
    return g.run_program_text(std::string("(check ") + facts + ")").has_value();
  };
  EXPECT_TRUE(check("(= (type_of (FVar \"i\")) (ScalarTy (Natural) (Static)))"));
  EXPECT_TRUE(check("(= (type_of (FVar \"j\")) (ScalarTy (Float) (Dynamic)))"));
}

TEST(RefineFailures, AReachedLimitIsAFailureOfTheRun) {
  eqsat::EGraph g = new_refine_egraph();
  eqsat::RunLimits tight = refinement_run_limits(1);
  tight.iterations = 2;
  auto r = run_engine_pass(g, engine_expr(bin(bin("$x", "BSub", "#2.0"), "BSub", "#3.0")), {},
                           refine_schedule(false), tight);
  ASSERT_FALSE(r.has_value());
  const auto* engine =
      std::get_if<diagnostics::EgglogConversionError::EgglogError>(&r.error().value);
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(engine->text.find("limit"), std::string::npos) << engine->text;
}

// x0 + t1 + … + t(n-1), a left chain as deep as it is long (as a loop in Python builds it).
LatexExpr chain_of(int n, const std::function<LatexExpr(int)>& term) {
  LatexExpr sum = LatexExpr{LatexExpr::FVar{support::Symbol::intern("x0")}};
  for (int k = 1; k < n; ++k)
    sum = LatexExpr{LatexExpr::Bin{std::move(sum), egraph::MathBinOp::Add, term(k)}};
  return sum;
}
LatexExpr variable(int k) {
  return LatexExpr{LatexExpr::FVar{support::Symbol::intern("x" + std::to_string(k))}};
}
LatexExpr one(int) {
  return egraph::bq_expr_from<egraph::LatexExtension>(egraph::F64WithFinF64Ops(1.0));
}

TEST(RefineFailures, LongSumsRefineOrStopWithinTheirBudget) {
  const LatexExpr sum = chain_of(10'000, variable);
  auto r = refine_for_latex(sum, true);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(egraph::nonce_blind_equal(*r, sum));
  // A hundred constants in a row still combine; ten thousand of them would fill the e-graph
  // with every partial sum, and the run stops at its budget instead.
  EXPECT_EQ(engine_text(*refine_for_latex(chain_of(100, one), true)), bin("$x0", "BAdd", "#99.0"));
  auto stopped = refine_for_latex(chain_of(10'000, one), true);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_NE(std::get<diagnostics::EgglogConversionError::EgglogError>(stopped.error().value)
                .text.find("limit"),
            std::string::npos);
}

}  // namespace
}  // namespace bq::latex::testing
