// Comprehensions on engine instances: their engine form, the four stream rule sets, and the
// stream optimisation that merges, drops and inlines `Let` conditions.
#include <gtest/gtest.h>

#include "ast/build.h"
#include "egraph/expr_encoding.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/stream_optimization.h"
#include "egraph/programs/stream_rules.h"
#include "egraph/tree/to_bq_expr.h"
#include "eqsat/printer.h"
#include "tree_fixtures.h"

namespace bq::egraph::testing {
namespace {

using B = MathBinOp;
using Error = diagnostics::EgglogConversionError;

// With an empty action list no typing facts are seeded, so the result depends on the comprehension
// alone.
Converted<Comprehension<P>> optimize(Comprehension<P> c) {
  return build_stream_optimization(c, {});
}
// A failure is recorded without stopping the test, and the untouched input comes back so the
// caller still has a value to compare. `c` is copied into `optimize` for that reason: it must
// survive for the fallback.
Comprehension<P> optimized(Comprehension<P> c) {
  Converted<Comprehension<P>> out = optimize(c);
  if (!out) ADD_FAILURE() << support::debug_string(out.error());
  return out ? std::move(*out) : c;
}

TEST(ComprehensionTerms, EncodeAndDecodeKeepTheConditionsInOrder) {
  const Comprehension<P> none = comprehension(fvar("T"), {});
  EXPECT_EQ(eqsat::to_string(comprehension_to_engine_expr(none)),
            "(MkComprehension (FVar \"T\") (NilConditions))");
  const Comprehension<P> two =
      comprehension(pvar("i"), {belong(pvar("i"), fvar("A")), such_that(fvar("p"))});
  for (const Comprehension<P>& c : {none, two}) {
    // `term_of` lays the encoding straight into a term DAG with no engine instance between, so a
    // mismatch here lies in the encoder or the decoder and not in extraction.
    TextTerm t = term_of(comprehension_to_engine_expr(c));
    Converted<Comprehension<P>> back = engine_term_to_comprehension(t.dag, t.root);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
  }
  // The head is right but one of the two children is absent. The decoder has to check the count
  // before it reads the conditions, and reports 1 against 2.
  TextTerm short_term = term_of("(MkComprehension (FVar \"T\"))");
  EXPECT_EQ(
      support::debug_string(engine_term_to_comprehension(short_term.dag, short_term.root).error()),
      R"x(ArityMismatch { node: "Comprehension", expected: 2, actual: 1 })x");
  // A well-formed term with another head is refused with its own text in the error, which is how a
  // caller can tell it from a wrong child count.
  TextTerm other = term_of("(FVar \"T\")");
  EXPECT_EQ(support::debug_string(engine_term_to_comprehension(other.dag, other.root).error()),
            R"x(UnexpectedTerm { expected: "Comprehension", actual: "(FVar \"T\")" })x");
}

TEST(StreamRules, EachRuleSetIsDeclaredOncePerInstance) {
  TextInstance t;
  t.run("(relation focus (Comprehension)) (relation concludes (Expr))");
  ASSERT_TRUE(declare_fact_relations(t.engine()));
  // Each program is loaded twice into the same instance. The first load succeeds and the second is
  // an error, so code that shares an instance must load each rule set exactly once.
  for (EngineResult (*program)(eqsat::EGraph&) :
       {&build_comprehension_rules, &build_equate_vars_rules, &build_remove_identical_rules,
        &build_inline_trailing_assignments_rules}) {
    EXPECT_TRUE(program(t.engine()));
    EXPECT_FALSE(program(t.engine()));
  }
  // The comprehension rule set prices every variable at its suffix.
  t.run("(Var (MkVar \"a\" 3 (MkNonce 7))) (Var (MkVar \"g\" 0 (MkNonce 0)))");
  // The two variables have to be in the instance before the run, because the rules price what they
  // find there. Suffix 3 with nonce 7 costs 3, so the nonce takes no part in the price.
  t.run("(run-schedule (run comprehension))");
  EXPECT_TRUE(t.holds(
      "(= (cost_table_MkVar \"a\" 3 (MkNonce 7)) 3) (= (cost_table_MkVar \"g\" 0 (MkNonce 0)) 0)"));
}

TEST(StreamOptimization, LetsBetweenVariablesMergeAndTrailingLetsInline) {
  // The suffixes 2, 1 and 0 are the prices that decide which name is extracted. After `Let v = u`
  // both names stand for one class, priced 2 and 1, and the term comes out as `u`.
  const PE v = pvar("v", 2, 11), u = pvar("u", 1, 12), w = pvar("w", 0, 13);
  const PE e1 = bin(B::Add, fvar("a"), num(1));
  const Condition<P> c1 = belong(w, fvar("A"));
  // A Let between two variables merges them; the smaller suffix names the term.
  EXPECT_TRUE(same_shape(optimized(comprehension(v, {let_cond(v, u)})), comprehension(u, {})));
  // A last Let of the term's variable is inlined and dropped.
  EXPECT_TRUE(
      same_shape(optimized(comprehension(v, {c1, let_cond(v, e1)})), comprehension(e1, {c1})));
  // Not when it is not last, nor when it binds another variable than the term.
  const Comprehension<P> not_last = comprehension(v, {let_cond(v, e1), c1});
  // The Let of `v` is followed by `c1`, so it is not the trailing condition and the whole
  // comprehension must come back as it went in.
  EXPECT_TRUE(same_shape(optimized(not_last), not_last));
  // Here the Let is last, but it binds `w` while the term is `v`. Inlining needs both: the last
  // position and the term's own variable.
  const Comprehension<P> other = comprehension(v, {c1, let_cond(w, e1)});
  EXPECT_TRUE(same_shape(optimized(other), other));
  // A Let of a term to itself goes wherever it stands; the rest keep their order.
  const Condition<P> c2 = such_that(fvar("p"));
  // Self-Lets stand first, in the middle and last, two of them identical. All three go, and `c1`
  // still precedes `c2`, so removal may not disturb the order of what stays.
  EXPECT_TRUE(same_shape(
      optimized(comprehension(
          w, {let_cond(e1, e1), c1, let_cond(fvar("a"), fvar("a")), c2, let_cond(e1, e1)})),
      comprehension(w, {c1, c2})));
  // With no conditions and a term that is no variable, no rule has anything to work on, and the
  // engine must still hand back an equal term.
  EXPECT_TRUE(same_shape(optimized(comprehension(e1, {})), comprehension(e1, {})));
}

TEST(StreamOptimization, AConstraintFamilyKeepsItsPairWhenItsBodyHoldsAFold) {
  // Detection optimises (elements, body) pairs over the family's conditions; the folds in the
  // body have conditions of their own, which the fact rules assert too. Lets on either side
  // merge their variables, and the pair stays a pair whatever is merged.
  const PE i = pvar("i", 0, 11), i1 = pvar("i", 1, 12), j = pvar("j", 0, 13), j1 = pvar("j", 1, 14);
  const PE k = pvar("k", 0, 15), k1 = pvar("k", 1, 16);
  // The nested fold carries its own condition list, separate from the family's, so each case can
  // put a Let on either side independently.
  const auto fold = [](std::vector<Condition<P>> cs, PE body) {
    return PE{PE::Fold{ast::OverloadedFoldOp::Sum, std::move(cs), std::move(body), ast::NoExt{}}};
  };
  // A family is a comprehension whose term is a two-item tuple: the elements, and an equation of
  // the fold with 1. Losing that tuple form is what the cases below would reveal.
  const auto family = [](PE elements, PE fold_term, std::vector<Condition<P>> cs) {
    return comprehension(tuple({std::move(elements), bin(B::Eql, std::move(fold_term), num(1))}),
                         std::move(cs));
  };
  const PE x_ij = PE{PE::Subscript{fvar("x"), {i, j}, ast::NoExt{}}};
  const PE x_ik = PE{PE::Subscript{fvar("x"), {i, k}, ast::NoExt{}}};
  const PE j_plus_one = bin(B::Add, j1, num(1));
  // `what` is printed when a case fails, since all cases share one loop and one expectation.
  struct Case {
    const char* what;
    Comprehension<P> in, out;
  };
  // Names without a trailing 1 have suffix 0 and the others suffix 1, so a merge of `i` with `i1`
  // settles on `i`, also inside the other conditions: `i1 > 0` becomes `i > 0`. A tuple Let merges
  // item by item, `i` with `i1` and `k` with `k1`. In the last case `k` joins `i`, so `x[i, k]`
  // turns into `x[i, i]` while `k1` is left alone.
  const std::vector<Case> cases = {
      {"a Let of the family, none in the fold",
       family(i, fold({belong(j, fvar("B"))}, x_ij), {belong(i1, fvar("A")), let_cond(i, i1)}),
       family(i, fold({belong(j, fvar("B"))}, x_ij), {belong(i, fvar("A"))})},
      {"a Let between variables in the fold only",
       family(i, fold({belong(j1, fvar("B")), let_cond(j, j1)}, x_ij), {belong(i, fvar("A"))}),
       family(i, fold({belong(j, fvar("B"))}, x_ij), {belong(i, fvar("A"))})},
      {"a Let on both sides; the fold's binds a value and stays",
       family(i, fold({belong(j1, fvar("B")), let_cond(j, j_plus_one)}, x_ij),
              {belong(i1, fvar("A")), such_that(bin(B::Gt, i1, num(0))), let_cond(i, i1)}),
       family(i, fold({belong(j1, fvar("B")), let_cond(j, j_plus_one)}, x_ij),
              {belong(i, fvar("A")), such_that(bin(B::Gt, i, num(0)))})},
      {"tuple Lets on both sides",
       family(tuple({i, k}), fold({belong(j1, fvar("B")), let_cond(tuple({j}), tuple({j1}))}, x_ij),
              {belong(i1, fvar("A")), belong(k1, fvar("B")),
               let_cond(tuple({i, k}), tuple({i1, k1}))}),
       family(tuple({i, k}), fold({belong(j, fvar("B"))}, x_ij),
              {belong(i, fvar("A")), belong(k, fvar("B"))})},
      {"a variable of the fold bound to the family's",
       family(i, fold({belong(k1, fvar("B")), let_cond(k, i)}, x_ik),
              {belong(i1, fvar("A")), let_cond(i, i1)}),
       family(i, fold({belong(k1, fvar("B"))}, PE{PE::Subscript{fvar("x"), {i, i}, ast::NoExt{}}}),
              {belong(i, fvar("A"))})},
  };
  for (const Case& c : cases) EXPECT_TRUE(same_shape(optimized(c.in), c.out)) << c.what;
}

TEST(StreamOptimization, TiesBetweenVariablesDoNotFollowNonceValues) {
  // p and q have the same suffix: whichever nonces they carry, the one written first (the
  // term) stays.
  for (auto [p_nonce, q_nonce] :
       {std::pair{5, -3}, std::pair{-3, 5}, std::pair{1, 2}, std::pair{2, 1}}) {
    // Both variables have suffix 1, so price cannot separate them. The four nonce pairs cover
    // either order and a negative value, to catch a tie broken by comparing nonces.
    const PE p = pvar("p", 1, p_nonce), q = pvar("q", 1, q_nonce);
    Comprehension<P> out = optimized(comprehension(q, {let_cond(p, q)}));
    // The whole variable is compared, nonce included. The second half swaps the roles of `p` and
    // `q`, so a fixed preference for one name or one nonce could not pass both halves.
    EXPECT_EQ(std::get<PE::Var>(out.term.node).var, std::get<PE::Var>(q.node).var);
    out = optimized(comprehension(p, {let_cond(q, p)}));
    EXPECT_EQ(std::get<PE::Var>(out.term.node).var, std::get<PE::Var>(p.node).var);
  }
}

TEST(StreamOptimization, AFailureIsAnEngineErrorAndCallersKeepTheirOwn) {
  const Comprehension<P> c = comprehension(pvar("v"), {let_cond(pvar("v"), pvar("u"))});
  std::vector<eqsat::Action> bad;
  // The seed action calls a table that was not declared, which makes the engine refuse the program
  // although the comprehension itself is fine.
  bad.push_back(eqsat::action_expr(eqsat::call("no_such_table")));
  Converted<Comprehension<P>> out = build_stream_optimization(c, std::move(bad));
  ASSERT_FALSE(out);
  EXPECT_TRUE(std::holds_alternative<Error::EgglogError>(out.error().value));
  // Given an error, the chooser returns its second argument, so a failed optimisation costs the
  // caller nothing but the simplification. The error is inspected above, before `out` is moved
  // away.
  EXPECT_EQ(choose_optimised_comprehension(std::move(out), c), c);
}

TEST(StreamOptimization, WithoutLetsNothingChangesSoTheEngineIsSkipped) {
  const PE i = pvar("i", 0, 1), j = pvar("j", 0, 2);
  const PE inner_fold = PE{PE::Fold{
      ast::OverloadedFoldOp::Sum, {belong(j, fvar("B"))}, bin(MathBinOp::Mul, i, j), ast::NoExt{}}};
  const std::vector<Comprehension<P>> unchanged = {
      comprehension(i, {belong(i, fvar("A"))}),
      comprehension(tuple({i, j}), {belong(tuple({i, j}), tuple({fvar("A"), fvar("B")})),
                                    such_that(bin(MathBinOp::Geq, i, j))}),
      comprehension(inner_fold, {belong(i, fvar("A"))}),
  };
  for (const Comprehension<P>& c : unchanged) {
    // The second argument says whether the seeded facts mention a Let. With it false, the
    // comprehension's own conditions and folds decide.
    EXPECT_FALSE(comprehension_may_simplify(c, false));
    // Exact equality is asked for, not just the same shape: skipping the engine is only equivalent
    // if the engine would return the very same variables.
    EXPECT_EQ(optimized(c), c);  // what skipping the engine gives
  }
  // A Let anywhere may merge: in the conditions, in a nested fold, or in what a seed names.
  EXPECT_TRUE(
      comprehension_may_simplify(comprehension(i, {belong(j, fvar("A")), let_cond(i, j)}), false));
  // The outer conditions hold no Let in this one, so the check has to descend into the term to
  // find it.
  const PE fold_with_let = PE{PE::Fold{
      ast::OverloadedFoldOp::Sum, {belong(j, fvar("B")), let_cond(i, j)}, i, ast::NoExt{}}};
  EXPECT_TRUE(
      comprehension_may_simplify(comprehension(fold_with_let, {belong(i, fvar("A"))}), false));
  PlainTypingFacts facts;
  facts.record(fold_with_let, ast::Rc<typing::Type>(typing::static_natural()),
               BQType<P>{BQType<P>::Scalar{ast::ScalarKind::Natural, ast::Stage::Static}});
  // Index 0 selects the single fact recorded above, whose expression is the fold with a Let.
  EXPECT_TRUE(facts.mention_let({0}));
  // `unchanged[0]` was rejected in the loop with a false flag. The facts alone turn the answer
  // around, because a Let they name can merge variables of the comprehension.
  EXPECT_TRUE(comprehension_may_simplify(unchanged[0], facts.mention_let({0})));
  PlainTypingFacts without_let;
  without_let.record(inner_fold, ast::Rc<typing::Type>(typing::static_natural()),
                     BQType<P>{BQType<P>::Scalar{ast::ScalarKind::Natural, ast::Stage::Static}});
  EXPECT_FALSE(without_let.mention_let({0}));
}

TEST(StreamOptimization, OnlyTheComprehensionsOwnFactsAreNeeded) {
  // The facts of other expressions, a fold binding variables of its own among them, change
  // nothing: no stream rule reads a type, and variables are unique.
  const PE i = pvar("i", 0, 1), j = pvar("j", 0, 2);
  const Comprehension<P> c = comprehension(i, {belong(j, fvar("A")), let_cond(i, j)});
  const BQType<P> natural{BQType<P>::Scalar{ast::ScalarKind::Natural, ast::Stage::Static}};
  const auto natural_type = ast::Rc<typing::Type>(typing::static_natural());
  PlainTypingFacts facts;
  const PE p = pvar("p", 0, 3), q = pvar("q", 0, 4);
  const PE other_fold = PE{PE::Fold{
      ast::OverloadedFoldOp::Sum, {belong(q, fvar("A")), let_cond(p, q)}, p, ast::NoExt{}}};
  for (const PE& e : {p, q, other_fold}) facts.record(e, natural_type, natural);
  // The mark splits the table: facts of the unrelated `p`, `q` and fold lie before it, those of
  // `i`, `j` and `A` after it. The recording order therefore matters to `facts_since`.
  const std::size_t mark = facts.mark();
  for (const PE& e : {i, j, fvar("A")}) facts.record(e, natural_type, natural);
  Converted<Comprehension<P>> own =
      build_stream_optimization(c, type_of_seed_actions(facts, facts.facts_since(mark)));
  // Called without a selection, the seeds cover the whole table, including the foreign fold whose
  // own Let merges `p` with `q`.
  Converted<Comprehension<P>> all = build_stream_optimization(c, type_of_seed_actions(facts));
  ASSERT_TRUE(own);
  ASSERT_TRUE(all);
  EXPECT_EQ(*own, *all);
  // `i` and `j` tie at suffix 0, so the term's `i`, being written first, replaces `j` in the
  // condition.
  EXPECT_TRUE(same_shape(*own, comprehension(i, {belong(i, fvar("A"))})));
}

TEST(StreamOptimization, AComprehensionConvertsTheSameIntoAFullTable) {
  const auto sum_over = [](tt::LRef body) {
    return tt::e(ast::build::overloaded_numeric_fold(
        ast::located(ast::OverloadedFoldOp::Sum),
        tt::e(ast::build::map(tt::lam(tt::pvar(0, "i"), std::move(body)), tt::var("A")))));
  };
  // Two nested identity maps over `A`; index 0 refers to the nearest enclosing lambda in each.
  const typing::ExprRef mapped = typed(tt::e(ast::build::map(
      tt::lam(tt::pvar(0, "i"), tt::bvar(0)),
      tt::e(ast::build::map(tt::lam(tt::pvar(0, "j"), tt::bvar(0)), tt::var("A"))))));
  PlainTypingFacts empty;
  std::optional<Comprehension<P>> alone =
      convert_bound_scope(mapped->inner, conversion_env_new(), empty);
  PlainTypingFacts full;
  // The converted expressions are thrown away. The loop is there for what twenty conversions leave
  // behind in `full`, which the next conversion then has to work beside.
  for (int k = 0; k < 20; ++k)
    expression_to_bq_expr(typed(sum_over(tt::bvar(0)))->inner, conversion_env_new(), full);
  std::optional<Comprehension<P>> shared =
      convert_bound_scope(mapped->inner, conversion_env_new(), full);
  ASSERT_TRUE(alone && shared);
  EXPECT_TRUE(same_shape(*shared, *alone));
}

}  // namespace
}  // namespace bq::egraph::testing
