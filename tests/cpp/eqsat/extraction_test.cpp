// Extraction from a database that changes between extractions, and the error when a class has
// no extractable term.

#include <gtest/gtest.h>

#include <string>

#include "eqsat/egraph.h"

namespace {

using eqsat::EGraph;

std::string extracted(EGraph& g, eqsat::TypedValue v) {
  auto x = g.extract_value(v);
  if (!x) return "error: " + x.error().display();
  return x->dag.to_string(x->root);
}

// Each step changes the database in a way that changes the cheapest term of `top`; a stale
// choice from an earlier extraction would show.
TEST(Extraction, FollowsEveryKindOfChange) {
  EGraph g;
  ASSERT_TRUE(g.run_program_text(
      "(sort E) (sort Es (Vec E))"
      "(constructor Num (i64) E) (constructor Big (E) E :cost 10) (constructor Small (E) E)"
      "(constructor Wrap (Es) E)"
      "(function cost_table_Small (E) i64)"
      "(let top (Big (Num 1)))"
      "(let inner (Small (Num 1)))"
      "(union top (Small inner))"));
  auto top = g.eval_expr(eqsat::var("top"));
  ASSERT_TRUE(top) << top.error().display();
  struct Step {
    const char* command;
    const char* expected;
  } steps[] = {
      {"", "(Small (Small (Num 1)))"},                           // cost 4 against 12
      {"(set (cost_table_Small (Num 1)) 20)", "(Big (Num 1))"},  // a cost-table row
      {"(subsume (Big (Num 1)))", "(Small (Small (Num 1)))"},    // a subsumed node
      {"(union inner (Num 2))", "(Small (Num 2))"},              // a union
      {"(union top (Wrap (vec-empty)))", "(Wrap (vec-empty))"},  // a new node
      {"(delete (Wrap (vec-empty)))", "(Small (Num 2))"},        // a deleted one
  };
  for (const Step& s : steps) {
    if (*s.command) {
      ASSERT_TRUE(g.run_program_text(s.command)) << s.command;
    }
    EXPECT_EQ(extracted(g, *top), s.expected) << "after " << s.command;
  }
}

TEST(Extraction, NoTermLeftIsAnError) {
  EGraph g;
  ASSERT_TRUE(
      g.run_program_text("(datatype E (Num i64) (Neg E) (Hole :unextractable))"
                         "(let a (Neg (Num 1))) (let h (Hole)) (let n (Neg h))"));
  auto a = g.eval_expr(eqsat::var("a"));
  auto h = g.eval_expr(eqsat::var("h"));
  auto n = g.eval_expr(eqsat::var("n"));
  ASSERT_TRUE(a && h && n);
  EXPECT_EQ(extracted(g, *a), "(Neg (Num 1))");
  const std::string none =
      "error: Unable to find any valid extraction (likely due to subsume or delete)";
  EXPECT_EQ(extracted(g, *h), none);  // only an unextractable node
  EXPECT_EQ(extracted(g, *n), none);  // a node whose child has no term
  ASSERT_TRUE(g.run_program_text("(subsume (Neg (Num 1)))"));
  EXPECT_EQ(extracted(g, *a), none);
  auto failed = g.run_program_text("(extract n)");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, eqsat::Error::Kind::NoExtraction);
}

}  // namespace
