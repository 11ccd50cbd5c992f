// The rule programs on instances of the detection universe: what each derives once its rule
// sets run, what it refuses, and what a second declaration does.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "egraph/programs/algebraic_rules.h"
#include "egraph/programs/bound_analysis.h"
#include "egraph/programs/constant_folding.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/shape_rules.h"
#include "egraph/programs/typing_rules.h"
#include "tree_fixtures.h"

namespace bq::egraph::testing {
namespace {

std::string S(double x) { return scalar_text(x); }
std::string bin_text(const std::string& l, const char* op, const std::string& r) {
  return "(Bin " + l + " (" + op + ") " + r + ")";
}
std::string call1(const char* op, const std::string& a) {
  return "(Call (" + std::string(op) + ") (ConsExprs " + a + " (NilExprs)))";
}
// Records a failure without stopping the test, so the checks after a failed declaration still run
// and may fail as a consequence.
void expect_ok(const Declared& d) {
  if (!d) ADD_FAILURE() << support::debug_string(d.error());
}
// An empty result means the declaration succeeded, so comparing with "" for inequality asserts a
// refusal. An error of another kind than EgglogError makes std::get throw.
std::string engine_error_text(const Declared& d) {
  return d ? "" : std::get<diagnostics::EgglogConversionError::EgglogError>(d.error().value).text;
}

// Folding is judged by the result as well as the operands. All terms share one instance, the rule
// set runs once, and each row is then checked either for its literal or for the absence of any
// literal.
TEST(ConstantFolding, LiteralsFoldWhereTheResultIsFinite) {
  TextInstance t;
  expect_ok(build_constant_folding_rules(t.engine()));
  struct Case {
    std::string term;
    std::optional<std::string> folded;  // none: stays unfolded
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Some rows mark borders. The remainder keeps the sign of the dividend, so -7 rem 2 is -1. 1e308
  // * 10 overflows to infinity and stays unfolded, while exp(-1000) underflows to 0, which is
  // finite and folds. The maximum of inf and 1 does fold to inf, although the sum inf + 1 does
  // not. The square root of 0 stays unfolded.
  const std::vector<Case> cases = {
      {bin_text(bin_text(S(1), "BAdd", S(2)), "BMul", S(4)), S(12)},
      {bin_text(S(1), "BDiv", S(0)), std::nullopt},
      {bin_text(S(1), "BDiv", S(-0.0)), std::nullopt},
      {bin_text(S(0), "BDiv", S(0)), std::nullopt},
      {bin_text(S(1), "BRem", S(0)), std::nullopt},
      {bin_text(S(-7), "BRem", S(2)), S(-1)},
      {bin_text(S(1e308), "BMul", S(10)), std::nullopt},
      {bin_text(S(2), "BPow", S(0.5)), S(std::sqrt(2.0))},
      {bin_text(S(-8), "BPow", S(0.5)), std::nullopt},
      {call1("PSqrt", S(4)), S(2)},
      {call1("PSqrt", S(0)), std::nullopt},
      {call1("PLn", S(0)), std::nullopt},
      {call1("PAcos", S(1.5)), std::nullopt},
      {call1("PAtanh", S(1)), std::nullopt},
      {call1("PAsin", S(1)), S(std::asin(1.0))},
      {call1("PExp", S(1000)), std::nullopt},
      {call1("PExp", S(-1000)), S(0)},
      {bin_text(S(inf), "BAdd", S(1)), std::nullopt},
      {bin_text(S(inf), "BMax", S(1)), S(inf)},
      {bin_text(S(2), "BLt", S(3)), "(Bool true)"},
      {bin_text(S(0), "BEql", S(-0.0)), "(Bool true)"},
      {bin_text(S(1), "BNeq", S(2)), std::nullopt},
      {bin_text(S(1), "BAdd", "(Bool true)"), std::nullopt},
      {bin_text("(Bool true)", "BDiff", "(Bool false)"), "(Bool true)"},
      {bin_text("(Bool true)", "BDiff", "(Bool true)"), "(Bool false)"},
      {call1("PNot", "(Bool false)"), "(Bool true)"},
  };
  for (const Case& c : cases) t.run(c.term);
  // Saturation is needed for nested terms: (1 + 2) * 4 can fold to 12 only after its inner sum has
  // become 3.
  t.run("(run-schedule (saturate (run CONSTANT_FOLDING)))");
  for (const Case& c : cases) {
    // In the negative branch v and b are free variables, so the check fails on any literal equal
    // to the term and not just on one wrong value.
    if (c.folded)
      EXPECT_TRUE(t.holds("(= " + c.term + " " + *c.folded + ")")) << c.term;
    else
      EXPECT_FALSE(t.holds("(= " + c.term + " (Scalar v))") ||
                   t.holds("(= " + c.term + " (Bool b))"))
          << c.term;
  }
  // The rules are already in this instance, so declaring them again must give an error.
  EXPECT_NE(engine_error_text(build_constant_folding_rules(t.engine())), "");
}

TEST(TypingRules, TypeTermsAreClassifiedAndLengthsTypedApproximately) {
  TextInstance t;
  expect_ok(build_typing_rules(t.engine()));
  expect_ok(build_approx_typing_rules(t.engine()));
  const std::string binary = "(ScalarTy (Binary) (Dynamic))";
  const std::string range = "(RangeNatTy (FVar \"n\"))";
  const std::string static_float = "(ScalarTy (Float) (Static))";
  const std::string length =
      "(Call (PLenAt) (ConsExprs (FVar \"A\") (ConsExprs " + S(0) + " (NilExprs))))";
  // Adding the bare terms is enough to have them classified: the rules match terms present in the
  // instance, and no type_of entry is set for these three.
  t.run(binary + range + static_float);
  // The seed type is Float, which differs from the Natural that the approximate rule writes. The
  // final check can therefore tell that the rule really ran.
  t.run("(set (type_of " + length + ") " + static_float + ")");
  t.run("(run-schedule (saturate (run typing_rules)))");
  EXPECT_TRUE(t.holds("(is_scalar " + binary + ") (is_natural " + binary + ")"));
  EXPECT_FALSE(t.holds("(is_static_scalar " + binary + ")"));
  EXPECT_TRUE(t.holds("(= (element_of " + binary + ") (ScalarTy (Natural) (Dynamic)))"));
  // A range type counts as static without carrying a Stage of its own, and its elements are static
  // naturals.
  EXPECT_TRUE(t.holds("(is_scalar " + range + ") (is_natural " + range + ") (is_static_scalar " +
                      range + ")"));
  EXPECT_TRUE(t.holds("(= (element_of " + range + ") (ScalarTy (Natural) (Static)))"));
  EXPECT_TRUE(t.holds("(is_scalar " + static_float + ") (is_static_scalar " + static_float + ")"));
  EXPECT_FALSE(t.holds("(is_natural " + static_float + ")"));
  // Here e is a free variable: a Float scalar has no element type at all.
  EXPECT_FALSE(t.holds("(= (element_of " + static_float + ") e)"));
  // The approximate rule's value, set last, replaces the seed's.
  t.run("(run-schedule (run approx_typing_rules))");
  EXPECT_TRUE(t.holds("(= (type_of " + length + ") (ScalarTy (Natural) (Static)))"));
  // Once per instance: the second declaration of either is refused.
  EXPECT_NE(engine_error_text(build_typing_rules(t.engine())).find("type_of"), std::string::npos);
  EXPECT_NE(engine_error_text(build_approx_typing_rules(t.engine())), "");
}

// A rule set that already exists is accepted, in contrast to the type_of table, whose second
// declaration is refused in the test above.
TEST(TypingRules, AnExistingRuleSetTakesTheRules) {
  TextInstance t;
  t.run("(ruleset typing_rules)");
  expect_ok(build_typing_rules(t.engine()));
}

TEST(FactRules, AssertedConditionsBreakIntoFacts) {
  TextInstance t;
  expect_ok(declare_fact_relations(t.engine()));
  expect_ok(build_fact_propagation_rules(t.engine()));
  const std::string x = "(FVar \"X\")", i = "(FVar \"I\")", s = "(FVar \"S\")";
  const std::string a = "(FVar \"a\")", p = "(FVar \"p\")", q = "(FVar \"q\")";
  const std::string belong = "(BelongTo " + i + " " + s + " (MkNoExt))";
  // The list has two conditions of different kinds, so the rules must walk past the head and turn
  // SuchThat into a have fact and BelongTo into a belong_to fact.
  t.run("(assertMany (ConsConditions (SuchThat " + x + ") (ConsConditions " + belong +
        " (NilConditions))))");
  // The tuples differ in length, one element against two. Matching proceeds from the front: a is
  // paired with p, and the empty tuple is left against the one holding q.
  t.run("(belong_to (Tuple (ConsExprs " + a + " (NilExprs))) (Tuple (ConsExprs " + p +
        " (ConsExprs " + q + " (NilExprs)))))");
  // The conjunction nests to the left as (a and p) and q, so reaching a takes two splits, with a
  // and p as a fact in between.
  const std::string conj = bin_text(bin_text(a, "BAnd", p), "BAnd", q);
  t.run("(have " + conj + ")");
  t.run("(have " + bin_text(x, "BOr", i) + ")");
  const std::string fold_conditions = "(ConsConditions (SuchThat " + s + ") (NilConditions))";
  // Only the fold term is added, with no assertMany beside it. The conditions of the fold must be
  // asserted by the rules themselves before s can become a have fact.
  t.run("(Fold (Sum) " + fold_conditions + " " + a + " (MkNoExt))");
  t.run("(run-schedule (saturate (run propagation)))");
  EXPECT_TRUE(t.holds("(assert (SuchThat " + x + ")) (assert " + belong + ") (have " + x + ")"));
  // Membership in a set also yields membership in the PStream of that set.
  EXPECT_TRUE(
      t.holds("(belong_to " + i + " " + s + ") (belong_to " + i + " " + call1("PStream", s) + ")"));
  EXPECT_TRUE(t.holds("(belong_to " + a + " " + p + ")"));
  EXPECT_TRUE(t.holds("(belong_to (Tuple (NilExprs)) (Tuple (ConsExprs " + q + " (NilExprs))))"));
  EXPECT_TRUE(t.holds("(have " + bin_text(a, "BAnd", p) + ") (have " + a + ") (have " + p +
                      ") (have " + q + ")"));
  EXPECT_FALSE(t.holds("(have " + i + ")"));  // a disjunction is not split
  EXPECT_TRUE(t.holds("(assertMany " + fold_conditions + ") (have " + s + ")"));
  EXPECT_NE(engine_error_text(build_fact_propagation_rules(t.engine())), "");
  // The error has to name assertMany, the relation on which the repeated declaration stops.
  EXPECT_NE(engine_error_text(declare_fact_relations(t.engine())).find("assertMany"),
            std::string::npos);
}

// Congruence alone carries equality from parts to the whole. Going from equal wholes back to equal
// parts needs rules, and this test checks them for Var and Tuple.
TEST(FactRules, EqualVariablesAndTuplesMergeTheirParts) {
  TextInstance t;
  expect_ok(declare_fact_relations(t.engine()));
  expect_ok(build_fact_propagation_rules(t.engine()));
  // Name and nonce both differ, so nothing but the union below can make these two variables equal.
  const std::string u = "(MkVar \"u\" 0 (MkNonce 1))", w = "(MkVar \"w\" 0 (MkNonce 2))";
  t.run("(union (Var " + u + ") (Var " + w + "))");
  t.run(
      "(union (Tuple (ConsExprs (FVar \"a\") (NilExprs))) (Tuple (ConsExprs (FVar \"b\") "
      "(NilExprs))))");
  t.run("(run-schedule (saturate (run propagation)))");
  EXPECT_TRUE(t.holds("(= " + u + " " + w + ")"));
  EXPECT_TRUE(
      t.holds("(= (ConsExprs (FVar \"a\") (NilExprs)) (ConsExprs (FVar \"b\") (NilExprs)))"));
}

// Typing, facts, the sign relations and the bound analysis, as constraint detection loads them.
void load_bound_analysis(TextInstance& t) {
  // The order is binding, since a rule naming an undeclared table is refused: relations come
  // before the rules that use them, and typing and the sign relations before the bound analysis.
  expect_ok(build_typing_rules(t.engine()));
  expect_ok(declare_fact_relations(t.engine()));
  expect_ok(build_fact_propagation_rules(t.engine()));
  t.run("(relation non_zero (Expr)) (relation positive (Expr)) (relation negative (Expr))");
  expect_ok(build_bound_analysis_rules(t.engine()));
}

// The inputs are l in [1, 2], r in [3, 4] and w in [-1, 2]. The intervals of the compound terms
// must follow from these by interval arithmetic.
TEST(BoundAnalysis, IntervalsOfSumsDifferencesAndProducts) {
  TextInstance t;
  load_bound_analysis(t);
  const std::string l = "(FVar \"l\")", r = "(FVar \"r\")", w = "(FVar \"w\")";
  for (auto [name, lo, hi] :
       {std::tuple{l, 1.0, 2.0}, std::tuple{r, 3.0, 4.0}, std::tuple{w, -1.0, 2.0}}) {
    t.run("(set (type_of " + name + ") (ScalarTy (Float) (Dynamic)))");
    // The bounds enter as known inequalities, lo <= name and name <= hi. The analysis has to read
    // them from the have facts, as lower_bound and upper_bound are not set directly.
    t.run("(have " + bin_text(S(lo), "BLeq", name) + ") (have " + bin_text(name, "BLeq", S(hi)) +
          ")");
  }
  const std::string sum = bin_text(l, "BAdd", r), difference = bin_text(l, "BSub", r);
  const std::string product = bin_text(w, "BMul", r), negation = call1("PNeg", l);
  // Setting a type also creates the compound term, so there is something for the rules to match.
  for (const std::string& term : {sum, difference, product, negation})
    t.run("(set (type_of " + term + ") (ScalarTy (Float) (Dynamic)))");
  // Both rule sets take part in every round, so facts derived by typing reach the bound rules
  // before the instance counts as saturated.
  t.run("(run-schedule (saturate (seq (run typing_rules) (run BOUND_ANALYSIS))))");
  // Checks both ends in a single query. std::to_string writes six decimals, so 4 becomes 4.000000,
  // which reads back as the same number.
  const auto bounds = [&](const std::string& term, double lo, double hi) {
    return t.holds("(= (lower_bound " + term + ") (f64_with_fin_f64_ops " + std::to_string(lo) +
                   ")) (= (upper_bound " + term + ") (f64_with_fin_f64_ops " + std::to_string(hi) +
                   "))");
  };
  EXPECT_TRUE(bounds(sum, 4, 6));
  // A difference pairs opposite ends: 1 - 4 = -3 and 2 - 3 = -1.
  EXPECT_TRUE(bounds(difference, -3, -1));
  // With w spanning zero, the extremes are found among the four corner products -3, -4, 6 and 8,
  // giving [-4, 8].
  EXPECT_TRUE(bounds(product, -4, 8));
  // Negation swaps the ends: [1, 2] becomes [-2, -1].
  EXPECT_TRUE(bounds(negation, -2, -1));
  // The sign follows from the upper bound -1, which lies below zero.
  EXPECT_TRUE(t.holds("(negative " + difference + ") (non_zero " + difference + ")"));
  EXPECT_NE(engine_error_text(build_bound_analysis_rules(t.engine())), "");
}

TEST(BoundAnalysis, ConstantsAndTheMergeKeepTheTightestBound) {
  TextInstance t;
  load_bound_analysis(t);
  // The merge keeps the larger lower and the smaller upper bound.
  for (const char* value : {"1.0", "3.0"})
    t.run("(set (lower_bound (FVar \"z\")) (f64_with_fin_f64_ops " + std::string(value) + "))");
  for (const char* value : {"5.0", "2.0"})
    t.run("(set (upper_bound (FVar \"z\")) (f64_with_fin_f64_ops " + std::string(value) + "))");
  // No rule set has run, so the merge alone yields these values. The two bounds merge
  // independently: the lower one ends at 3 and the upper one at 2, and the crossed pair is stored
  // as it is.
  EXPECT_TRUE(t.holds("(= (lower_bound (FVar \"z\")) (f64_with_fin_f64_ops 3.0))"));
  EXPECT_TRUE(t.holds("(= (upper_bound (FVar \"z\")) (f64_with_fin_f64_ops 2.0))"));
  // Constants: their own bounds and signs, none for the zeros, signs but no bound for +inf.
  TextInstance c;
  load_bound_analysis(c);
  const double inf = std::numeric_limits<double>::infinity();
  c.run(S(2.5) + S(0) + S(-0.0) + S(inf));
  c.run("(run-schedule (saturate (run BOUND_ANALYSIS)))");
  EXPECT_TRUE(c.holds("(positive " + S(2.5) + ") (non_zero " + S(2.5) + ")"));
  EXPECT_TRUE(c.holds("(= (lower_bound " + S(2.5) + ") (f64_with_fin_f64_ops 2.5))"));
  EXPECT_TRUE(c.holds("(= (upper_bound " + S(2.5) + ") (f64_with_fin_f64_ops 2.5))"));
  EXPECT_FALSE(c.holds("(non_zero " + S(0) + ")"));
  EXPECT_FALSE(c.holds("(non_zero " + S(-0.0) + ")"));
  EXPECT_TRUE(c.holds("(positive " + S(inf) + ") (non_zero " + S(inf) + ")"));
  // The free variable b makes this a check that infinity has no upper bound of any value.
  EXPECT_FALSE(c.holds("(= (upper_bound " + S(inf) + ") b)"));
}

TEST(BoundAnalysis, WithoutTheSignRelationsTheFourteenthRuleIsRefused) {
  TextInstance t;
  expect_ok(build_typing_rules(t.engine()));
  expect_ok(declare_fact_relations(t.engine()));
  EXPECT_NE(engine_error_text(build_bound_analysis_rules(t.engine())).find("non_zero"),
            std::string::npos);
  // A refusal does not roll back what came before it: the lower_bound table stays declared. An
  // instance is thus partly filled after a failed build.
  EXPECT_TRUE(t.engine().table_size("lower_bound").has_value());
}

// Adds constant folding and the algebraic laws to the tables that those laws name, type_of and the
// sign relations among them.
void load_algebra(TextInstance& t) {
  load_bound_analysis(t);
  expect_ok(build_constant_folding_rules(t.engine()));
  expect_ok(build_basic_algebraic_rules(t.engine()));
}

TEST(AlgebraicRules, LawsRelateFormsUnderTheirConditions) {
  TextInstance t;
  load_algebra(t);
  const std::string x = "(FVar \"x\")", y = "(FVar \"y\")", z = "(FVar \"z\")";
  // The checks below address these terms by position, so a new term belongs at the end; inserting
  // one earlier shifts every later index.
  const std::vector<std::string> terms = {
      bin_text(x, "BAdd", S(0)),
      bin_text(x, "BSub", y),
      bin_text(x, "BAdd", call1("PNeg", y)),
      bin_text(x, "BDiv", y),
      bin_text(x, "BMul", bin_text(y, "BPow", S(-1))),
      bin_text(bin_text(x, "BAdd", y), "BLeq", z),
      bin_text(x, "BLeq", bin_text(z, "BSub", y)),
      "(Fold (Sum) (NilConditions) " + S(0) + " (MkNoExt))",
      bin_text(S(1), "BPow", x),
      bin_text(x, "BPow", S(1)),
      bin_text(S(0), "BPow", x),
      bin_text(x, "BMax", S(std::numeric_limits<double>::infinity())),
      bin_text(x, "BXor", "(Bool false)"),
      bin_text(x, "BXor", "(Bool true)"),
      bin_text(x, "BAnd", call1("PNot", x)),
  };
  for (const std::string& term : terms) t.run(term);
  // A fixed count ends the run even if the laws keep creating terms. CONSTANT_FOLDING is loaded
  // but not run, so the equalities below come from the algebraic rules alone.
  t.run("(run-schedule (repeat 3 (run BASIC_ALGEBRAIC_RULES)))");
  const auto same = [&](const std::string& a, const std::string& b) {
    return t.holds("(= " + a + " " + b + ")");
  };
  EXPECT_TRUE(same(terms[0], x));
  EXPECT_TRUE(same(terms[1], terms[2]));
  EXPECT_FALSE(same(terms[3], terms[4]));  // x / y only where non_zero y is known
  // The law moves a summand across the comparison: x + y <= z and x <= z - y are one class.
  EXPECT_TRUE(same(terms[5], terms[6]));
  EXPECT_TRUE(same(terms[7], S(0)));
  EXPECT_TRUE(same(terms[8], S(1)));
  EXPECT_TRUE(same(terms[9], x));
  EXPECT_FALSE(same(terms[10], S(0)));  // 0 ^ x only where positive x is known
  EXPECT_TRUE(same(terms[11], S(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(same(terms[12], x));
  // The counterpart of the line above: exclusive or with true must not be dropped the way it is
  // with false.
  EXPECT_FALSE(same(terms[13], x));
  EXPECT_TRUE(same(terms[14], "(Bool false)"));
  EXPECT_NE(engine_error_text(build_basic_algebraic_rules(t.engine())), "");
}

// Tables are missing in two stages, and the error must name the first one the rules stumble on.
TEST(AlgebraicRules, TheFirstRuleNamingAMissingTableIsRefused) {
  TextInstance without_typing;
  EXPECT_NE(engine_error_text(build_basic_algebraic_rules(without_typing.engine())).find("type_of"),
            std::string::npos);
  TextInstance without_signs;
  // With typing in place type_of is found, and the refusal moves on to non_zero.
  expect_ok(build_typing_rules(without_signs.engine()));
  EXPECT_NE(engine_error_text(build_basic_algebraic_rules(without_signs.engine())).find("non_zero"),
            std::string::npos);
}

TEST(ShapeRules, ShapesLengthsAndKeysFromOperandsAndTypes) {
  TextInstance t;
  expect_ok(build_typing_rules(t.engine()));
  expect_ok(build_shape_computation_rules(t.engine()));
  const std::string a = "(FVar \"a\")", n = "(FVar \"n\")", m = "(FVar \"m\")";
  const std::string mapped =
      "(Call (PMap) (ConsExprs (FVar \"f\") (ConsExprs " + a + " (NilExprs))))";
  const std::string dims =
      "(MkArrayDims (vec-of (Fixed (RangeNatTy " + n + ")) (Fixed (RangeNatTy " + m + "))))";
  // Both axes of a have range types, over n and m. Its shape can be written as the tuple (n, m)
  // from the type alone.
  t.run("(set (type_of " + a + ") (ArrayLikeTy (ScalarTy (Float) (Static)) " + dims + " false))");
  t.run(call1("PShape", mapped));
  // The key type is ElementOfTy K, from which the rules can recover K itself as the set of keys.
  t.run(
      "(set (type_of (FVar \"d\")) (TotalDictTy (ScalarTy (Float) (Static)) (ElementOfTy (FVar "
      "\"K\"))))");
  t.run(call1("PDictKeys", "(FVar \"d\")"));
  // The type of j matches that of a except for the final flag, which is true here.
  t.run("(set (type_of (FVar \"j\")) (ArrayLikeTy (ScalarTy (Float) (Static)) " + dims + " true))");
  t.run(call1("PShape", "(FVar \"j\")"));
  // Results build on each other: the shape of the mapped array is first traced to the shape of a,
  // and that in turn to the tuple. Eight rounds leave room for such chains.
  t.run("(run-schedule (repeat 8 (seq (run universe_rules) (run SHAPE_COMPUTATION))))");
  const std::string tuple = "(Tuple (ConsExprs " + n + " (ConsExprs " + m + " (NilExprs))))";
  EXPECT_TRUE(t.holds("(= " + call1("PShape", mapped) + " " + call1("PShape", a) + ")"));
  EXPECT_TRUE(t.holds("(= " + call1("PShape", a) + " " + tuple + ")"));
  EXPECT_TRUE(t.holds("(= " + call1("PDictKeys", "(FVar \"d\")") + " (FVar \"K\"))"));
  // The l is a free variable, so no tuple of whatever content may equal the shape of j.
  EXPECT_FALSE(t.holds("(= " + call1("PShape", "(FVar \"j\")") + " (Tuple l))"));
  EXPECT_NE(engine_error_text(build_shape_computation_rules(t.engine())), "");
}

}  // namespace
}  // namespace bq::egraph::testing
