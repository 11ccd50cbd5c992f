/*
 * Checks that bind_ground_subterms replaces a large variable-free term in a query by a global of
 * the e-graph, and that it leaves other queries as they were. Each case starts from a new e-graph
 * with a list type and two relations, passes in a query (mem x <list>) that is changed in place,
 * and compares its text; the first test also runs a rule with the changed query.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constraint_detection/ground_globals.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace {

using bq::constraint_detection::bind_ground_subterms;

// A cons list of the numbers 1..n, its last element `last` as written: every cell holds it.
std::string numbers_text(int n, const std::string& last = "") {
  // Built from the end inwards: n = 2 gives (Cons 1 (Cons 2 (Nil))), and with `last` "y" it gives
  // (Cons 1 (Cons y (Nil))).
  std::string text = "(Nil)";
  for (int i = n; i >= 1; --i)
    text = "(Cons " + (i == n && !last.empty() ? last : std::to_string(i)) + " " + text + ")";
  return text;
}

eqsat::EGraph instance() {
  eqsat::EGraph g;
  EXPECT_TRUE(g.run_program_text(
      "(datatype L (Nil) (Cons i64 L)) (relation mem (i64 L)) (relation hit (i64))"));
  return g;
}

std::vector<eqsat::Fact> member_query(const std::string& list) {
  std::vector<eqsat::Fact> query;
  query.push_back(eqsat::fact(eqsat::call("mem", {eqsat::var("x"), *eqsat::parse_expr(list)})));
  return query;
}

std::string text_of(const std::vector<eqsat::Fact>& query) {
  std::string text;
  for (const eqsat::Fact& fact : query) text += eqsat::to_string(fact);
  return text;
}

TEST(BindGroundSubterms, ALongListBecomesAGlobalAndTheRuleStillMatches) {
  eqsat::EGraph g = instance();
  const std::string list = numbers_text(40);
  // The list of 8 stops at 39, so a global standing for anything but the exact list could let hit
  // 8 through.
  ASSERT_TRUE(g.run_program_text("(mem 7 " + list + ") (mem 8 " + numbers_text(39) + ")"));
  std::vector<eqsat::Fact> query = member_query(list);
  ASSERT_TRUE(bind_ground_subterms(g, query, "long-"));
  // The global's name is the prefix passed in, followed by 0.
  EXPECT_EQ(text_of(query), "(mem x long-0)");
  std::vector<eqsat::Action> head{eqsat::action_expr(eqsat::call("hit", {eqsat::var("x")}))};
  eqsat::Command rule;
  rule.kind = eqsat::Command::Kind::Rule;
  rule.facts = query;
  rule.actions = head;
  ASSERT_TRUE(g.run_command(rule));
  ASSERT_TRUE(g.run_program_text("(run 1)"));
  EXPECT_TRUE(g.run_program_text("(check (hit 7))"));
  EXPECT_TRUE(g.run_program_text("(fail (check (hit 8)))"));  // another list
}

TEST(BindGroundSubterms, LeavesWhatIsSmallHoldsAVariableOrCannotBeBuilt) {
  struct Case {
    const char* what;
    std::string list;
  };
  const Case cases[] = {
      {"a short list", numbers_text(3)},
      {"a list with a variable", numbers_text(40, "y")},
      {"a list whose element has no value", numbers_text(40, "(/ 1 0)")},
  };
  for (const Case& c : cases) {
    eqsat::EGraph g = instance();
    std::vector<eqsat::Fact> query = member_query(c.list);
    const std::string before = text_of(query);
    // Leaving a query alone is a success, even where (/ 1 0) has no value.
    EXPECT_TRUE(bind_ground_subterms(g, query, "g-")) << c.what;
    EXPECT_EQ(text_of(query), before) << c.what;
  }
}

}  // namespace
