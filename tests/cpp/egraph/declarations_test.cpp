/*
 * Checks that declaring sorts, constructors, cost tables and universe rules follows a fixed order
 * and stops at the first refusal, keeping what was declared before it. The tests provoke a refusal
 * with a missing sort or a name already taken, then probe the graph for which tables and sorts
 * exist.
 */
#include <gtest/gtest.h>

#include <variant>

#include "egraph/declarations.h"
#include "egraph/finite_float.h"
#include "egraph/universe.h"

namespace {

using namespace bq::egraph;

// Folds a result into one string, so that an assertion shows the kind of error together with its
// text; errors of other kinds share the word "other".
std::string declared_outcome(const Declared& r) {
  if (r) return "ok";
  if (auto* e = std::get_if<ConversionError::EgglogError>(&r.error().value))
    return "engine: " + e->text;
  if (auto* t = std::get_if<ConversionError::UnexpectedType>(&r.error().value))
    return "type: " + t->type;
  return "other";
}

TEST(Declarations, ListSortsAndTheirConstructorsNeedTheirSorts) {
  eqsat::EGraph g = eqsat::EGraph::extended();
  // The element sort is missing: the container is refused and the list sort not declared.
  EXPECT_NE(declared_outcome(declare_vector_list_sort(g, "ExprPairs", "ExprPair")), "ok");
  EXPECT_FALSE(g.sort_by_name("ExprPairs"));
  EXPECT_NE(declared_outcome(declare_container_constructor(g, "ExprPairs")), "ok");
  ASSERT_TRUE(declare_sort_by_name(g, "ExprPair"));
  ASSERT_TRUE(declare_vector_list_sort(g, "ExprPairs", "ExprPair"));
  EXPECT_TRUE(g.sort_by_name("ExprPairs_Base"));
  ASSERT_TRUE(declare_container_constructor(g, "ExprPairs"));
  EXPECT_TRUE(g.run_program_text("(MkExprPairs (vec-empty))"));
  // A second declaration of a sort is the engine's refusal with its text.
  auto again = declare_sort_by_name(g, "ExprPair");
  // The expected text comes from asking the engine directly for the same refused declaration, so
  // the test does not depend on the engine's wording.
  EXPECT_EQ(declared_outcome(again), "engine: " + g.declare_sort("ExprPair").error().display());
  // A refused "Nil" constructor leaves "Cons" undeclared.
  ASSERT_TRUE(g.run_program_text("(sort Expr) (sort Exprs) (relation NilExprs (i64))"));
  EXPECT_NE(declared_outcome(declare_cons_list_constructors(g, "Expr", "Exprs")), "ok");
  EXPECT_FALSE(g.table_size("ConsExprs"));
}

TEST(Declarations, AnUnresolvableFieldStopsAfterTheEarlierVariants) {
  // The expression universe has no sort "Variables", so the boxed Self of VarsFamily has none.
  auto g = new_expr_universe_egraph();
  ASSERT_TRUE(g);
  ASSERT_TRUE(declare_sort_by_name(*g, "Variables"));
  auto r = add_variants(*g, Universe::Expression, VocabularyType::Variables);
  // The message names the path to the field, then dumps its type. VarsVar was added before the
  // failure and stays.
  EXPECT_EQ(declared_outcome(r), "type: add_variants(Variables.Ident(Family).Some(Ident(body))): " +
                                     type_dump(*parse_type("Box<Self>")));
  EXPECT_TRUE(g->table_size("VarsVar"));
  EXPECT_FALSE(g->table_size("VarsFamily"));
}

TEST(Declarations, CostTablesStopAtTheFirstRefusal) {
  eqsat::EGraph g = eqsat::EGraph::extended();
  ASSERT_TRUE(register_f64_with_fin_ops_sort(g));
  // Taking the name cost_table_Slice beforehand makes the declaration of that table fail. Dict's
  // table comes before it and is made, while those of Call and Ext come later and must be absent.
  ASSERT_TRUE(g.run_program_text("(function cost_table_Slice () i64)"));
  // Runs the steps that come before the cost tables and stops at the one whose first command is
  // cost_table_Var, leaving the tables to the call under test.
  for (const DeclarationStep& step : universe_declaration_steps(Universe::Detection)) {
    if (!step.commands.empty() && step.commands[0].name == "cost_table_Var") break;
    ASSERT_TRUE(run_declaration_step(g, step));
  }
  EXPECT_NE(declared_outcome(declare_expr_cost_tables(g, Universe::Detection)), "ok");
  EXPECT_TRUE(g.table_size("cost_table_Dict"));
  EXPECT_FALSE(g.table_size("cost_table_Call"));
  EXPECT_FALSE(g.table_size("cost_table_Ext"));
}

TEST(Declarations, UniverseRulesAreEnsuredOnceAndHoldBothTypesRules) {
  auto g = new_egraph_with_vocabulary();
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->run_program_text("(Nothing) (Let (Nothing) (Bool true))"));
  auto r = g->run_program_text("(run-schedule (run universe_rules))");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 1u);
  // (Nothing) is written twice but is one term, so with (Bool true) there are two expressions, and
  // the Let is the single condition.
  EXPECT_EQ(g->table_size("universe_Expr"), 2u);
  EXPECT_EQ(g->table_size("universe_Condition"), 1u);
}

}  // namespace
