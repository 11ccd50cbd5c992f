/*
 * Drives the command helpers against a real engine graph: ensuring rule sets, adding rules and
 * rewrites, running actions, and turning terms and engine errors into messages. Most tests declare
 * a small datatype as program text, call a helper, then look at the graph through `check` commands
 * or table sizes. The interrupt test also uses the process-wide interrupt request, which has to be
 * cleared again before other code polls it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "egraph/commands.h"
#include "egraph/conversion.h"
#include "eqsat/reader.h"
#include "support/interrupt.h"

namespace {

using namespace bq::egraph;
using eqsat::EGraph;

// A refused program is reported with EXPECT, because ASSERT cannot be used in a function that
// returns a value. The graph is returned even then, so later failures in the same test may only
// follow from the first.
EGraph graph_with(const char* program) {
  EGraph g = EGraph::extended();
  auto r = g.run_program_text(program);
  EXPECT_TRUE(r) << r.error().display();
  return g;
}

// Any failure of the `check` command gives false, including a fact the engine cannot parse or
// resolve. An EXPECT_FALSE on this therefore needs a fact that is known to be well formed.
bool holds(EGraph& g, const char* fact) {
  return g.run_program_text(std::string("(check ") + fact + ")").has_value();
}

TEST(EnsureRuleset, SecondCallSucceedsWithoutOutputAndAnyBindingOfTheNameCounts) {
  EGraph g = graph_with("(datatype M (Num i64))");
  auto first = ensure_ruleset(g, "rules");
  ASSERT_TRUE(first);
  auto second = ensure_ruleset(g, "rules");
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->empty());
  // The name is bound to a sort, not a rule set: still ensured.
  EXPECT_TRUE(ensure_ruleset(g, "M"));
}

// The sort `M` must not count as a binding of `m`; if it did, nothing would be created and the run
// of `m` would have no rule set to use.
TEST(EnsureRuleset, ANameDifferingInCaseIsANewRuleSet) {
  EGraph g = graph_with("(datatype M (Num i64))");
  ASSERT_TRUE(ensure_ruleset(g, "m"));
  EXPECT_TRUE(g.run_program_text("(run m 1)"));
}

TEST(RulesAndRewrites, AreAddedAtOnceAndRunUnderTheirRuleSet) {
  EGraph g = graph_with("(datatype M (Num i64) (Add M M) (Neg M)) (relation seen (M))");
  ASSERT_TRUE(ensure_ruleset(g, "r"));
  auto lhs = *eqsat::parse_expr("(Add a b)");
  auto rhs = *eqsat::parse_expr("(Add b a)");
  // The names a and b are pattern variables, so this rewrite swaps the operands of whatever Add it
  // matches.
  ASSERT_TRUE(add_egraph_rewrite(g, "r", {}, lhs, rhs));
  ASSERT_TRUE(add_egraph_birewrite(g, "r", {}, *eqsat::parse_expr("(Neg (Add a b))"),
                                   *eqsat::parse_expr("(Add (Neg a) (Neg b))")));
  ASSERT_TRUE(add_egraph_rule(g, "", "r", {eqsat::fact(*eqsat::parse_expr("(Num n)"))},
                              {eqsat::action_expr(*eqsat::parse_expr("(seen (Num n))"))}));
  // The terms must exist before the run, since rules match only what is in the graph. Neg over 3
  // and 4 exercises the birewrite from left to right, and the Add of two Negs over 5 and 6 from
  // right to left. One iteration is enough for each check below.
  ASSERT_TRUE(
      g.run_program_text("(Add (Num 1) (Num 2)) (Neg (Add (Num 3) (Num 4))) (Add (Neg (Num 5)) "
                         "(Neg (Num 6))) (run r 1)"));
  EXPECT_TRUE(holds(g, "(= (Add (Num 1) (Num 2)) (Add (Num 2) (Num 1)))"));
  EXPECT_TRUE(holds(g, "(= (Neg (Add (Num 3) (Num 4))) (Add (Neg (Num 3)) (Neg (Num 4))))"));
  EXPECT_TRUE(holds(g, "(= (Add (Neg (Num 5)) (Neg (Num 6))) (Neg (Add (Num 5) (Num 6))))"));
  EXPECT_TRUE(holds(g, "(seen (Num 2))"));
  // A conditional rewrite fires only where its condition holds.
  ASSERT_TRUE(ensure_ruleset(g, "c"));
  ASSERT_TRUE(add_egraph_rewrite(g, "c", {eqsat::fact(*eqsat::parse_expr("(seen x)"))},
                                 *eqsat::parse_expr("(Neg x)"), *eqsat::parse_expr("x")));
  // The rule above puts only Num terms into `seen`. Here x would be (Add (Num 7) (Num 7)), which
  // is not in it, so the Neg is not merged with its operand.
  ASSERT_TRUE(g.run_program_text("(Neg (Add (Num 7) (Num 7))) (run c 1)"));
  EXPECT_FALSE(holds(g, "(= (Neg (Add (Num 7) (Num 7))) (Add (Num 7) (Num 7)))"));
  // A rule set that does not exist is the engine's refusal, returned unchanged.
  auto bad = add_egraph_rewrite(g, "missing", {}, lhs, rhs);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, eqsat::Error::Kind::Unbound);
}

TEST(RunActions, EmptyListSucceedsAndAFailureStopsWithEarlierActionsApplied) {
  EGraph g = graph_with("(datatype M (Num i64))");
  auto empty = run_egraph_actions(g, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The middle action names an undeclared constructor. One row in Num afterwards shows that the
  // first action was kept and the third never ran.
  std::vector<eqsat::Action> actions = {
      eqsat::action_expr(*eqsat::parse_expr("(Num 1)")),
      eqsat::action_expr(*eqsat::parse_expr("(Missing 2)")),
      eqsat::action_expr(*eqsat::parse_expr("(Num 3)")),
  };
  auto r = run_egraph_action_slice(g, actions);
  ASSERT_FALSE(r);
  EXPECT_EQ(g.table_size("Num"), 1u);
  ConversionError e = egglog_error_from_engine_error(r.error());
  auto* text = std::get_if<ConversionError::EgglogError>(&e.value);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, r.error().display());
}

// The commands are made of the actions, and the actions of a slice copied, before the engine's
// run polls: a stop asked for meanwhile ends the call there, with nothing run.
TEST(RunActions, AStopAskedForEndsMakingTheCommandsOfManyActions) {
  // `slice` picks which of the two entry points runs, and `stops` says whether the call must end
  // by throwing Interrupted.
  struct Case {
    bool slice;
    std::size_t count;
    bool stops;
  };
  // Fewer actions than a countdown's stride run to the engine, whose check is not ours here.
  for (const Case c : {Case{false, 100, false}, Case{true, 100, false}, Case{false, 10000, true},
                       Case{true, 10000, true}}) {
    SCOPED_TRACE(testing::Message() << (c.slice ? "slice of " : "") << c.count);
    EGraph g = graph_with("(datatype M (Num i64))");
    std::vector<eqsat::Action> actions;
    for (std::size_t k = 0; k < c.count; ++k)
      actions.push_back(eqsat::action_expr(*eqsat::parse_expr("(Num " + std::to_string(k) + ")")));
    // The request is raised before the call, so the first poll inside it already sees the flag.
    bq::support::set_interrupt_handler(nullptr);  // a flagged poll stops
    bq::support::request_interrupt();
    bool stopped = false;
    try {
      if (c.slice) {
        (void)run_egraph_action_slice(g, actions);
      } else {
        (void)run_egraph_actions(g, std::move(actions));
      }
    } catch (const bq::support::Interrupted&) {
      stopped = true;
    }
    // When the call did not throw, the request may still be pending, and it would then stop the
    // next case or a later test.
    bq::support::clear_interrupt_request();
    EXPECT_EQ(stopped, c.stops);
    // Each action adds a different number, so a completed run leaves exactly `count` rows, while a
    // stopped one must leave none.
    EXPECT_EQ(g.table_size("Num"), c.stops ? 0u : c.count);
  }
}

TEST(PrintedTerms, ApplicationsVariablesAndLiterals) {
  eqsat::TermDag dag;
  auto nothing = dag.add_app("Nothing", {});
  // Covers an argument of each kind: the quote inside the string is escaped, the float keeps its
  // decimal part, and an application without arguments keeps its parentheses.
  auto app = dag.add_app("MkNoExt", {dag.add_lit(int64_t{42}), dag.add_var("x"), nothing,
                                     dag.add_lit(std::string("a\"b")), dag.add_lit(1.0)});
  EXPECT_EQ(printed_term(dag, nothing), "(Nothing)");
  EXPECT_EQ(printed_term(dag, app), "(MkNoExt 42 x (Nothing) \"a\\\"b\" 1.0)");
  auto e = unexpected_term("bool literal", dag, dag.add_lit(int64_t{42}));
  auto* u = std::get_if<ConversionError::UnexpectedTerm>(&e.value);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->actual, "42");
  EXPECT_EQ(
      bq::diagnostics::egglog_conversion_error_message(e),
      "Internal error: unexpected term in the e-graph engine: expected bool literal, got `42`.");
  EXPECT_EQ(
      bq::diagnostics::egglog_conversion_error_message(egglog_error_from_engine_error(
          eqsat::make_error(eqsat::Error::Kind::Unbound, "unknown sort Q"))),
      "Internal error: the e-graph engine failed during constraint detection.\n\nunknown sort Q");
}

}  // namespace
