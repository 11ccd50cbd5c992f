// The "run-schedule" command of an extended instance, with schedules written as expressions,
// and the back-off scheduler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/extension.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace {

using eqsat::EGraph;
using eqsat::Error;
using eqsat::Expr;

// EXPECT_TRUE records a failure but does not stop the test, so text that does not parse yields a
// default Expr instead of a read through an empty result.
Expr expr(const char* text) {
  auto e = eqsat::parse_expr(text);
  EXPECT_TRUE(e) << text;
  return e ? *e : Expr{};
}

std::vector<Expr> exprs(std::initializer_list<const char*> texts) {
  std::vector<Expr> out;
  for (const char* t : texts) out.push_back(expr(t));
  return out;
}

// Paths over three edges in rule set "closure"; a counter that grows by one per run of
// "count" up to 100; "idle" has no rules.
const char* kProgram =
    "(relation edge (i64 i64)) (relation path (i64 i64)) (relation step (i64))"
    "(ruleset closure) (ruleset count) (ruleset idle)"
    "(rule ((edge a b)) ((path a b)) :ruleset closure :name \"base\")"
    "(rule ((path a b) (edge b c)) ((path a c)) :ruleset closure :name \"extend\")"
    "(rule ((step n) (< n 100)) ((step (+ n 1))) :ruleset count :name \"tick\")"
    "(edge 1 2) (edge 2 3) (edge 3 4) (step 0)";

// Loading inserts the facts but runs no rule, so path is empty and step holds only 0 when a test
// receives the instance. EXPECT_TRUE is used because the ASSERT macros return without a value and
// cannot stand in a function that returns one.
EGraph loaded() {
  EGraph g = EGraph::extended();
  auto r = g.run_program_text(kProgram);
  EXPECT_TRUE(r) << r.error().display();
  return g;
}

TEST(SchedulerCommands, OnlyTheExtendedInstanceHasRunSchedule) {
  EGraph plain;
  // cmd_user asks for a command by its name, and a plain instance has none registered under this
  // one.
  auto refused = plain.run_command(eqsat::cmd_user("run-schedule", {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Error::Kind::Unbound);
  EXPECT_EQ(refused.error().display(), "unknown command run-schedule");

  // No arguments: nothing runs, and the report says so.
  EGraph g = loaded();
  auto none = g.run_command(eqsat::cmd_user("run-schedule", {}));
  ASSERT_TRUE(none) << none.error().display();
  ASSERT_EQ(none->size(), 1u);
  EXPECT_EQ((*none)[0].kind, eqsat::Output::Kind::RunReport);
  EXPECT_FALSE((*none)[0].updated);
  EXPECT_TRUE((*none)[0].report.empty());
  EXPECT_EQ(g.table_size("path"), 0u);
  // A command name is added once.
  eqsat::UserCommandSpec again{"run-schedule", [](EGraph&, const std::vector<Expr>&) {
                                 return std::expected<eqsat::Outputs, Error>{};
                               }};
  auto twice = g.add_user_command(again);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind, Error::Kind::AlreadyBound);
}

TEST(SchedulerCommands, RunsATreeOfSchedules) {
  EGraph g = loaded();
  // The scheduler declared by the first argument is used inside the third, so the arguments of one
  // command share their schedulers. Its limit of 500 is far above the single new match that count
  // has in a pass, so no ban occurs here.
  auto r = g.run_command(eqsat::cmd_user(
      "run-schedule",
      exprs({"(let-scheduler bo (back-off :match-limit 500 :ban-length 2))",
             "(saturate (run closure))", "(repeat 5 (seq (run idle) (run-with bo count)))"})));
  ASSERT_TRUE(r) << r.error().display();
  // Three edges give the paths 1-2, 2-3 and 3-4, then 1-3 and 2-4, and finally 1-4.
  EXPECT_EQ(g.table_size("path"), 6u);
  EXPECT_EQ(g.table_size("step"), 6u);  // 0 and five more
  ASSERT_EQ(r->size(), 1u);
  const eqsat::Output& report = (*r)[0];
  EXPECT_TRUE(report.updated);
  std::vector<std::pair<std::string, uint64_t>> counts;
  for (const auto& rr : report.report) counts.emplace_back(rr.rule, rr.matches);
  // The counts cover new matches only. "tick" matches just the newest step in each of its five
  // passes; matching all rows again would give 1+2+3+4+5 = 15. "extend" has two matches in one
  // pass and one in the next.
  EXPECT_EQ(counts, (std::vector<std::pair<std::string, uint64_t>>{
                        {"base", 3}, {"extend", 3}, {"tick", 5}}));
}

TEST(SchedulerCommands, UntilStopsARunOnceItsFactHolds) {
  // The number of steps includes the initial 0, so stopping at (step 3) leaves 4 rows, and the
  // remaining repeats add none. Without closure, path stays empty, the equation does not hold, and
  // all 50 runs add a row to make 51. With closure saturated first, the condition already holds
  // before the first run of count, which leaves 1.
  struct Case {
    const char* schedule;
    size_t steps;
  } cases[] = {
      {"(repeat 50 (run count :until (step 3)))", 4},
      {"(saturate (run count :until (step 7)))", 8},
      // An equation, written as the call "=".
      {"(repeat 50 (run count :until (= (path 1 4) ())))", 51},
      {"(seq (saturate (run closure)) (repeat 50 (run count :until (= (path 1 4) ()))))", 1},
      {"(repeat 0 (run count))", 1},
  };
  for (const Case& c : cases) {
    EGraph g = loaded();
    auto r = g.run_command(eqsat::cmd_user("run-schedule", {expr(c.schedule)}));
    ASSERT_TRUE(r) << c.schedule << ": " << r.error().display();
    EXPECT_EQ(g.table_size("step"), c.steps) << c.schedule;
  }
}

TEST(SchedulerCommands, ExpressionsBecomeSchedules) {
  // Several children of repeat are wrapped in a seq, while a single child is kept as it is, and
  // nested seqs are not flattened. Options left out of back-off stay out of the printed form
  // instead of appearing with default values.
  struct Case {
    const char* expr;
    const char* schedule;
  } cases[] = {
      {"(run r)", "(run r)"},
      {"r", "(run r)"},
      {"(run)", "(run)"},
      {"(run r :until (= a b))", "(run r :until (= a b))"},
      {"(run r :until (done a))", "(run r :until (done a))"},
      {"(run-with bo r)", "(run-with bo r)"},
      {"(let-scheduler bo (back-off :match-limit 500 :ban-length 2))",
       "(let-scheduler bo (back-off :match-limit 500 :ban-length 2))"},
      {"(let-scheduler bo (back-off :ban-length 3))",
       "(let-scheduler bo (back-off :ban-length 3))"},
      {"(let-scheduler bo (back-off))", "(let-scheduler bo (back-off))"},
      {"(repeat 0 (run r))", "(repeat 0 (run r))"},
      {"(repeat 2 (run a) (run b))", "(repeat 2 (seq (run a) (run b)))"},
      {"(saturate (seq (run a) (seq (run b))))", "(saturate (seq (run a) (seq (run b))))"},
      {"(seq)", "(seq)"},
  };
  for (const Case& c : cases) {
    // The conversion needs no engine, so undeclared names such as r and bo are accepted here; they
    // are looked up only when a command runs.
    auto s = eqsat::schedule_from_expr(expr(c.expr));
    ASSERT_TRUE(s) << c.expr << ": " << s.error().display();
    EXPECT_EQ(eqsat::to_string(*s), c.schedule);
  }
  auto eq = eqsat::schedule_from_expr(expr("(run r :until (= a b))"));
  ASSERT_TRUE(eq);
  ASSERT_EQ(eq->until.size(), 1u);
  // An equation and a call named "=" could print alike, so the flag is checked as well as the
  // text.
  EXPECT_TRUE(eq->until[0].is_eq);

  // An empty seq is accepted above, but repeat and saturate need a body. A bare name stands for a
  // rule set, whereas a bare number does not.
  const char* malformed[] = {
      "(repeat -1 (run r))",
      "(repeat (run r))",
      "(repeat 3)",
      "(saturate)",
      "(let-scheduler bo (other))",
      "(let-scheduler bo (back-off :match-limit))",
      "(let-scheduler bo (back-off :limit 3))",
      "(let-scheduler (back-off))",
      "(loop r)",
      "5",
      "(run r :until)",
      "(run r extra)",
      "(run-with)",
      "(run-with :until x)",
  };
  for (const char* m : malformed) {
    auto s = eqsat::schedule_from_expr(expr(m));
    ASSERT_FALSE(s) << m;
    EXPECT_EQ(s.error().kind, Error::Kind::Type) << m;
    // Only the start is compared, since the rest of the message quotes the expression and gives
    // the reason.
    EXPECT_EQ(s.error().display().rfind("malformed schedule ", 0), 0u) << s.error().display();
  }
}

// Unknown names are found when the command runs, before any schedule of it starts.
TEST(SchedulerCommands, UnknownNamesAndMalformedArgumentsRunNothing) {
  struct Case {
    std::vector<const char*> args;
    Error::Kind kind;
    const char* text;
  } cases[] = {
      {{"(saturate (run closure))", "(run missing)"},
       Error::Kind::Unbound,
       "unknown rule set missing"},
      {{"(saturate (run closure))", "(run-with nobody closure)"},
       Error::Kind::Unbound,
       "unknown scheduler nobody"},
      {{"(saturate (run closure))", "(repeat x (run count))"},
       Error::Kind::Type,
       "malformed schedule (repeat x (run count)): repeat needs a count"},
      {{"(saturate (run closure))", "(run count :until (nothing 1))"},
       Error::Kind::Unbound,
       "unknown function nothing"},
  };
  for (const Case& c : cases) {
    EGraph g = loaded();
    std::vector<Expr> args;
    for (const char* a : c.args) args.push_back(expr(a));
    auto r = g.run_command(eqsat::cmd_user("run-schedule", args));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().display(), c.text);
    // The first argument is valid and would fill path with 6 rows if it ran, so an empty table
    // shows that the bad second argument was found before anything started.
    EXPECT_EQ(g.table_size("path"), 0u) << c.text;
  }
}

// A rule whose matches exceed its limit is skipped and banned for `ban-length` iterations of
// its scheduler; each ban doubles its limit and its ban length. "base" has three matches; in
// "mixed" the counter keeps changing the database, so bans are not released early.
TEST(SchedulerCommands, BackOffBansBusyRules) {
  // A ban is counted from the iteration that trips it. With limit 2 and length 3, the three
  // matches trip it at iteration 0, iterations 1 and 2 skip the rule, and at 3 the doubled limit
  // of 4 lets it fire; three repeats therefore give no path and four give 3. Exactly as many
  // matches as the limit still fire, as the row with limit 3 shows. A limit of 0 stays 0 when
  // doubled.
  struct Case {
    const char* scheduler;
    const char* schedule;
    size_t paths;
  } cases[] = {
      {"(back-off :match-limit 2 :ban-length 3)", "(repeat 1 (run-with bo mixed))", 0},
      {"(back-off :match-limit 3 :ban-length 3)", "(repeat 1 (run-with bo mixed))", 3},
      {"(back-off :match-limit 2 :ban-length 3)", "(repeat 3 (run-with bo mixed))", 0},
      {"(back-off :match-limit 2 :ban-length 3)", "(repeat 4 (run-with bo mixed))", 3},
      {"(back-off :match-limit 2 :ban-length 1)", "(repeat 2 (run-with bo mixed))", 3},
      // Limit 1: banned at iterations 0 (limit 1) and 1 (limit 2); fires at 3 (limit 4).
      {"(back-off :match-limit 1 :ban-length 1)", "(repeat 3 (run-with bo mixed))", 0},
      {"(back-off :match-limit 1 :ban-length 1)", "(repeat 4 (run-with bo mixed))", 3},
      // Alone in its rule set, a banned rule is released when a pass changes nothing, so a
      // saturating loop still reaches the fixpoint.
      {"(back-off :match-limit 1 :ban-length 100)", "(saturate (run-with bo closure))", 6},
      // A limit of 0 never lets the rule fire, and the loop still ends.
      {"(back-off :match-limit 0 :ban-length 100)", "(saturate (run-with bo closure))", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheduler) + " " + c.schedule);
    EGraph g = loaded();
    // "busy" does the work of "base" under a name of its own, so its row can be picked out of the
    // report. The counter rule beside it adds a step in each pass of these short schedules.
    ASSERT_TRUE(
        g.run_program_text("(ruleset mixed)"
                           "(rule ((edge a b)) ((path a b)) :ruleset mixed :name \"busy\")"
                           "(rule ((step n) (< n 100)) ((step (+ n 1))) :ruleset mixed)"));
    auto r = g.run_command(eqsat::cmd_user(
        "run-schedule",
        {expr((std::string("(let-scheduler bo ") + c.scheduler + ")").c_str()), expr(c.schedule)}));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(g.table_size("path"), c.paths);
    // A banned rule's matches are not counted.
    uint64_t busy = 0;
    // The count stays 0 when the report has no row for the rule, so the check does not depend on
    // whether a banned rule is listed.
    for (const auto& rr : (*r)[0].report)
      if (rr.rule == "busy") busy = rr.matches;
    // The closure schedules do not run "busy", so its count is checked for mixed only. Matches
    // held back during a ban are counted once, when the rule fires, which gives 3 even after
    // several skipped passes.
    if (std::string(c.schedule).find("mixed") != std::string::npos) {
      EXPECT_EQ(busy, c.paths == 0 ? 0u : 3u);
    }
  }
}

// The report's flag tells whether the database changed, not whether a ban was released.
TEST(SchedulerCommands, ReleasingABanIsNotAChange) {
  EGraph g = loaded();
  // In the single pass, the three matches of "base" exceed the limit of 1 and "extend" finds no
  // path to start from. Nothing is written, so the flag must stay false although such a pass
  // releases the ban.
  auto r = g.run_command(eqsat::cmd_user(
      "run-schedule", exprs({"(let-scheduler bo (back-off :match-limit 1 :ban-length 1))",
                             "(run-with bo closure)"})));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(g.table_size("path"), 0u);
  EXPECT_FALSE((*r)[0].updated);
}

}  // namespace

namespace {

TEST(SchedulerCommands, DeepSchedulesAreRefusedNotACrash) {
  EGraph g = EGraph::extended();
  // The rule set exists, so the refusals below cannot come from an unknown name.
  ASSERT_TRUE(g.run_program_text("(ruleset r)"));
  Expr e = eqsat::call("run", {eqsat::var("r")});
  eqsat::Schedule s = eqsat::sched_run("r");
  // Builds the same nest in both forms, as an expression that still has to be converted and as a
  // finished schedule.
  for (int k = 0; k < 3000; ++k) {
    e = eqsat::call("saturate", {std::move(e)});
    s = eqsat::sched_saturate(std::move(s));
  }
  std::vector<Expr> args;
  args.push_back(std::move(e));
  auto by_expr = g.run_command(eqsat::cmd_user("run-schedule", std::move(args)));
  ASSERT_FALSE(by_expr);
  EXPECT_EQ(by_expr.error().kind, Error::Kind::Type);
  // This schedule skips the conversion from expressions, so the depth has to be checked on this
  // path too.
  auto built = g.run_command(eqsat::cmd_run_schedule({std::move(s)}));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().kind, Error::Kind::Type);
  // Moderate nesting runs.
  Expr ok = eqsat::call("run", {eqsat::var("r")});
  // One hundred levels lie within the accepted depth. Running them on the same instance also shows
  // that the two refusals left it usable; with no rules in r, the innermost saturate has nothing
  // to change and ends.
  for (int k = 0; k < 100; ++k) ok = eqsat::call("saturate", {std::move(ok)});
  std::vector<Expr> ok_args;
  ok_args.push_back(std::move(ok));
  EXPECT_TRUE(g.run_command(eqsat::cmd_user("run-schedule", std::move(ok_args))));
}

}  // namespace
