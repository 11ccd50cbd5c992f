/*
 * Checks how schedules are built, written as engine text and run. A tree of CustomSchedule nodes
 * is flattened into the arguments of one run-schedule command, each argument is turned into an
 * expression, and the command is executed on an extended instance. The tests compare the text
 * first and then the effect on small programs over natural numbers. A final test covers the
 * helpers that build the engine's own schedule values directly.
 */
#include <gtest/gtest.h>

#include "egraph/commands.h"
#include "egraph/schedule.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace {

using namespace bq::egraph;
using bq::support::Symbol;

std::string texts(const std::vector<CustomSchedule>& nodes) {
  std::string out;
  for (const CustomSchedule& n : nodes) {
    if (!out.empty()) out += ' ';
    out += eqsat::to_string(custom_schedule_to_expr(n));
  }
  return out;
}

// A schedule with every node kind, shared by the text test and the run test. The scheduler bo is
// introduced first because the run-with inside the repeat refers to it by name.
CustomSchedule example() {
  std::vector<CustomSchedule> inner;
  inner.push_back(run_sched("R2"));
  inner.push_back(run_with_sched(Symbol::intern("bo"), "R3"));
  std::vector<CustomSchedule> top;
  top.push_back(let_scheduler_sched({500, 2}, "bo"));
  top.push_back(saturate_sched(run_sched("R1")));
  top.push_back(repeat_sched(5, seq_sched(std::move(inner))));
  return seq_sched(std::move(top));
}

TEST(CustomSchedule, FlattensTopLevelSeqsAndWritesEveryNodeKind) {
  EXPECT_EQ(texts(flatten_custom_schedule(example())),
            "(let-scheduler bo (back-off :match-limit 500 :ban-length 2)) (saturate (run R1)) "
            "(repeat 5 (seq (run R2) (run-with bo R3)))");
  // Seqs nested in Seqs vanish at every depth; a root that is no Seq is one argument.
  std::vector<CustomSchedule> deep;
  // An empty Seq contributes no argument at all, so the expected text starts directly with A.
  deep.push_back(seq_sched({}));
  std::vector<CustomSchedule> two;
  two.push_back(run_sched("A"));
  two.push_back(seq_sched([] {
    std::vector<CustomSchedule> v;
    v.push_back(run_sched("B"));
    return v;
  }()));
  deep.push_back(seq_sched(std::move(two)));
  deep.push_back(run_sched("C"));
  EXPECT_EQ(texts(flatten_custom_schedule(seq_sched(std::move(deep)))), "(run A) (run B) (run C)");
  EXPECT_EQ(flatten_custom_schedule(run_sched("A")).size(), 1u);
  EXPECT_TRUE(flatten_custom_schedule(seq_sched({})).empty());
}

TEST(CustomSchedule, BackOffOptionsAndUntilFacts) {
  // The match limit comes first and the ban length second. An unset option is left out of the
  // text.
  EXPECT_EQ(eqsat::to_string(back_off_scheduler_expr({std::nullopt, 3})),
            "(back-off :ban-length 3)");
  EXPECT_EQ(eqsat::to_string(back_off_scheduler_expr({})), "(back-off)");
  auto eq = eqsat::fact_eq(eqsat::var("a"), eqsat::call("B"));
  EXPECT_EQ(eqsat::to_string(custom_schedule_to_expr(run_sched("R", eq))),
            "(run R :until (= a (B)))");
  EXPECT_EQ(eqsat::to_string(custom_schedule_to_expr(
                run_with_sched(Symbol::intern("s"), "R", eqsat::fact(eqsat::call("done"))))),
            "(run-with s R :until (done))");
  // Zero is a real count and gives a Repeat; only an absent count means saturation.
  EXPECT_EQ(repeat_or_saturate_sched(0, run_sched("R")).kind, CustomSchedule::Kind::Repeat);
  EXPECT_EQ(repeat_or_saturate_sched(std::nullopt, run_sched("R")).kind,
            CustomSchedule::Kind::Saturate);
}

TEST(CustomSchedule, CountsPastTheEnginesIntegersSaturate) {
  // The engine reads counts as signed 64-bit integers: a larger count written as it is would
  // wrap to a negative one, which the engine refuses as a malformed schedule.
  constexpr std::uint64_t kLargest = 9223372036854775807u;
  // The counts are the largest signed value, one past it and the largest unsigned value. All three
  // must be written as 9223372036854775807.
  for (std::uint64_t count : {kLargest, kLargest + 1, UINT64_MAX}) {
    std::vector<CustomSchedule> top;
    top.push_back(let_scheduler_sched({count, count}, "bo"));
    top.push_back(repeat_sched(count, run_with_sched(Symbol::intern("bo"), "R")));
    const CustomSchedule schedule = seq_sched(std::move(top));
    EXPECT_EQ(texts(flatten_custom_schedule(schedule)),
              "(let-scheduler bo (back-off :match-limit 9223372036854775807 :ban-length "
              "9223372036854775807)) (repeat 9223372036854775807 (run-with bo R))");
    eqsat::EGraph g = eqsat::EGraph::extended();
    // The rule fires only on Z and adds S of Z, so nothing new appears after the first round and
    // the huge repeat can stop early.
    ASSERT_TRUE(g.run_program_text(
        "(datatype N (Z) (S N)) (ruleset R) (rule ((= x (Z))) ((S x)) :ruleset R) (Z)"));
    auto r = run_custom_schedule(schedule, g);
    EXPECT_TRUE(r) << r.error().display();  // the repeat ends at the fixpoint
  }
}

TEST(CustomSchedule, RunsAsRunScheduleOnAnExtendedInstance) {
  eqsat::EGraph g = eqsat::EGraph::extended();
  // R1 relates each number to its successor and R2 closes le under transitivity. R3 adds
  // successors, but R1 is not run again after them, so the new numbers enter no le fact.
  ASSERT_TRUE(g.run_program_text(R"(
    (datatype N (Z) (S N)) (relation le (N N))
    (ruleset R1) (ruleset R2) (ruleset R3)
    (rule ((= x (S y))) ((le y x)) :ruleset R1)
    (rule ((le a b) (le b c)) ((le a c)) :ruleset R2)
    (rule ((le a b)) ((S b)) :ruleset R3)
    (S (S (S (Z)))))"));
  auto r = run_custom_schedule(example(), g);
  ASSERT_TRUE(r) << r.error().display();
  // Reaching 0 <= 3 takes two rounds of R2: the first gives 0 <= 2 and 1 <= 3, the second joins
  // them up. The five repeats suffice.
  EXPECT_TRUE(g.run_program_text("(check (le (Z) (S (S (S (Z))))))"));
  // A root Seq without children is a run-schedule command without arguments.
  EXPECT_TRUE(run_custom_schedule(seq_sched({}), g));
  // An unknown rule set comes back as the engine's error, unchanged.
  auto bad = run_custom_schedule(run_sched("nope"), g);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, eqsat::Error::Kind::Unbound);
}

TEST(EngineSchedules, BuildRunSaturateAndSequences) {
  auto s = sequence_schedule_from_vec(
      {run_ruleset_schedule("a"),
       saturate_schedule(
           sequence_schedule_of_two(run_ruleset_schedule("b"), run_ruleset_schedule("c"))),
       sequence_schedule_of_three(run_ruleset_schedule("d"), run_ruleset_schedule("e"),
                                  run_ruleset_schedule("f"))});
  // Nested sequences stay nested here, unlike in flatten_custom_schedule.
  EXPECT_EQ(eqsat::to_string(s),
            "(seq (run a) (saturate (seq (run b) (run c))) (seq (run d) (run e) (run f)))");
  // Building a schedule does not look up its rule sets; the unknown name is an error only once the
  // command runs.
  eqsat::EGraph g;
  auto r = g.run_command(eqsat::cmd_run_schedule({run_ruleset_schedule("missing")}));
  EXPECT_FALSE(r);
}

}  // namespace
