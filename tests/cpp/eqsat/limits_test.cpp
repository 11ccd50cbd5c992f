// Bounded work and memory: every budget ends a command with a LimitReached error naming it,
// and the instance stays consistent and usable afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/reader.h"

namespace {

using eqsat::EGraph;
using eqsat::Error;

// Transitive closure over a chain of 30 nodes: 435 paths when complete.
const char* kClosure =
    "(relation edge (i64 i64)) (relation path (i64 i64))"
    "(rule ((edge a b)) ((path a b)))"
    "(rule ((path a b) (edge b c)) ((path a c)))"
    "(rule ((edge a b) (< b 29)) ((edge b (+ b 1))))"
    "(edge 0 1)";

TEST(Limits, EachBudgetStopsWithItsNameAndTheInstanceStaysUsable) {
  struct Case {
    const char* limits;
    const char* message;
    const char* name;
  } cases[] = {
      {"(set-run-limits :iterations 5)", "run stopped: the iteration limit of 5 was reached",
       "iteration"},
      {"(set-run-limits :rows 100)", "run stopped: the database size limit of 100 was reached",
       "database size"},
      {"(set-run-limits :matches 300)", "run stopped: the match limit of 300 was reached", "match"},
      {"(set-run-limits :memory 300)", "run stopped: the memory limit of 300 bytes was reached",
       "memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    for (bool naive : {false, true}) {
      EGraph g;
      g.set_naive_matching(naive);
      ASSERT_TRUE(g.run_program_text(kClosure));
      ASSERT_TRUE(g.run_program_text(c.limits));
      auto stopped = g.run_program_text("(run-schedule (saturate (run)))");
      ASSERT_FALSE(stopped);
      EXPECT_EQ(stopped.error().kind, Error::Kind::LimitReached);
      EXPECT_EQ(stopped.error().display(), c.message);
      EXPECT_EQ(stopped.error().name, c.name);
      // What was derived so far is canonical and can be read.
      EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
      auto rows = g.run_program_text("(print-function path 3) (check (path 0 1))");
      ASSERT_TRUE(rows) << rows.error().display();
      // With the limits raised, the run resumes and reaches the complete closure: matches
      // found but not applied before the stop are not lost.
      eqsat::RunLimits generous;
      g.set_run_limits(generous);
      auto resumed = g.run_program_text("(run-schedule (saturate (run)))");
      ASSERT_TRUE(resumed) << resumed.error().display();
      EXPECT_EQ(g.table_size("path"), 435u);
      EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
    }
  }
}

// The interrupt check: a run that would go on for long stops when the check says so (in a
// join, between matches applied, or between iterations), with the work so far consistent.
int checks_before_stop = 0;
bool stop_after_countdown() { return --checks_before_stop < 0; }

TEST(Limits, AnInterruptCheckStopsARunAndTheInstanceStaysUsable) {
  struct Case {
    const char* name;
    int checks;  // how many calls of the check go by before it asks to stop
  } cases[] = {{"at the first iteration", 0}, {"later on", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EGraph g;
    ASSERT_TRUE(g.run_program_text(kClosure));
    // A join that visits many rows: the closure of a long chain.
    ASSERT_TRUE(g.run_program_text(
        "(rule ((edge a b) (< b 2999)) ((edge b (+ b 1))))"
        "(set-run-limits :iterations 100000 :rows 100000000 :matches 100000000000)"));
    checks_before_stop = c.checks;
    g.set_interrupt_check(&stop_after_countdown);
    auto stopped = g.run_program_text("(run-schedule (saturate (run)))");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, Error::Kind::Interrupted);
    EXPECT_EQ(stopped.error().display(), "run stopped: interrupted");
    EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
    // Without the check, the run goes on from there.
    g.set_interrupt_check(nullptr);
    g.set_run_limits(eqsat::RunLimits{});
    auto resumed = g.run_program_text("(run 5) (check (path 0 1))");
    ASSERT_TRUE(resumed) << resumed.error().display();
    EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
  }
}

TEST(Limits, ReadingBackALargeDatabaseAsksTheInterruptCheck) {
  // Pricing every class and writing every row take long on a large database: both ask.
  const char* commands[] = {"(extract (Num 0))", "(print-function Num)"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    EGraph g;
    ASSERT_TRUE(g.run_program_text(
        "(datatype N (Num i64)) (rule ((= x (Num a)) (< a 20000)) ((Num (+ a 1)))) (Num 0)"
        "(set-run-limits :iterations 100000) (run-schedule (saturate (run)))"));
    checks_before_stop = 0;
    g.set_interrupt_check(&stop_after_countdown);
    auto stopped = g.run_program_text(command);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, Error::Kind::Interrupted);
    g.set_interrupt_check(nullptr);
    auto again = g.run_program_text(command);
    ASSERT_TRUE(again) << again.error().display();
  }
}

TEST(Limits, ChecksAndExtractionsHaveBudgetsToo) {
  EGraph g;
  ASSERT_TRUE(
      g.run_program_text("(relation r (i64)) (r 1) (r 2) (r 3) (r 4) (r 5) (r 6) (r 7) (r 8)"
                         "(datatype N (Z) (P N N)) (let big (P (P (P (Z) (Z)) (P (Z) (Z))) (P (P "
                         "(Z) (Z)) (P (Z) (Z)))))"
                         "(set-run-limits :matches 100 :output 20)"));
  auto check = g.run_program_text("(check (r a) (r b) (r c) (= a (+ b (+ c 100))))");
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error().display(), "check stopped: the match limit of 100 was reached");
  auto extract = g.run_program_text("(extract big)");
  ASSERT_FALSE(extract);
  EXPECT_EQ(extract.error().display(),
            "extract stopped: the output size limit of 20 bytes was reached");
  auto rows = g.run_program_text("(print-function P)");
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().display(),
            "print-function stopped: the output size limit of 20 bytes was reached");
  // The extraction itself stays available through the API: its DAG is small.
  auto value = g.eval_expr(eqsat::var("big"));
  ASSERT_TRUE(value);
  auto x = g.extract_value(*value);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->dag.size(), 4u);
  EXPECT_EQ(x->dag.to_string(x->root, 20), std::nullopt);
  EXPECT_EQ(x->cost, 15u);
}

// The rows read without their text are print-function's, and fail at every output limit where
// its text would: shared subterms, literals of several sizes, a relation and a function.
TEST(Limits, FunctionRowsWithoutTextKeepTheOutputLimit) {
  for (const char* name : {"f", "r"}) {
    int failed = 0;
    for (uint64_t limit = 0; limit <= 300; ++limit) {
      EGraph g;
      ASSERT_TRUE(g.run_program_text(
          "(datatype N (Z) (P N N) (L i64 String)) (function f (N) N :merge new) (relation r (N))"
          "(let a (P (L 12 \"a b\") (Z))) (set (f a) (P a a)) (set (f (Z)) (L -3 \"\"))"
          "(r (P a a)) (r (L 7 \"x\"))"));
      eqsat::RunLimits limits = g.run_limits();
      limits.output = limit;
      g.set_run_limits(limits);
      auto printed = g.run_command(eqsat::cmd_print_function(name));
      auto rows = g.run_command(eqsat::cmd_function_rows(name));
      ASSERT_EQ(printed.has_value(), rows.has_value()) << name << " " << limit;
      if (!printed) {
        EXPECT_EQ(printed.error().display(), rows.error().display());
        ++failed;
        continue;
      }
      const eqsat::Output& text = printed->front();
      const eqsat::Output& terms = rows->front();
      EXPECT_TRUE(terms.text.empty());
      ASSERT_EQ(text.rows.size(), terms.rows.size());
      std::string written = "(\n";
      for (auto [input, output] : terms.rows) {
        written += "   " + terms.dag.to_string(input);
        if (std::string_view(name) == "f") written += " -> " + terms.dag.to_string(output);
        written += "\n";
      }
      EXPECT_EQ(written + ")", text.text) << limit;
    }
    // Both ways met: the limits below the text's size fail, the others pass.
    EXPECT_GT(failed, 10) << name;
    EXPECT_LT(failed, 250) << name;
  }
}

TEST(Limits, ValuesRefusedByTheMemoryLimitReportTheLimit) {
  EGraph g;
  ASSERT_TRUE(g.run_program_text("(sort V (Vec i64)) (set-run-limits :memory 5000)"));
  // An action that builds an oversized value directly, outside a run.
  std::string text = "(let s \"" + std::string(3000, 'x') + "\") (let t (+ s s))";
  auto r = g.run_program_text(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "command stopped: the memory limit of 5000 bytes was reached");
  // Growing a vector one element per iteration.
  auto grow = g.run_program_text(
      "(relation has (V)) (has (vec-of 1)) (rule ((has v)) ((has (vec-push v (vec-length v)))))"
      "(run 1000)");
  ASSERT_FALSE(grow);
  EXPECT_EQ(grow.error().display(), "run stopped: the memory limit of 5000 bytes was reached");
  EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
}

TEST(Limits, SetRunLimitsReadsEveryOptionAndPrintsBack) {
  auto c =
      eqsat::parse_program("(set-run-limits :iterations 1 :rows 2 :matches 3 :memory 4 :output 5)");
  ASSERT_TRUE(c);
  EGraph g;
  ASSERT_TRUE(g.run_program(*c));
  const eqsat::RunLimits l = g.run_limits();
  EXPECT_EQ(l.iterations, 1u);
  EXPECT_EQ(l.rows, 2u);
  EXPECT_EQ(l.matches, 3u);
  EXPECT_EQ(l.memory, 4u);
  EXPECT_EQ(l.output, 5u);
}

TEST(Limits, OutOfRangeLiteralsAndZeroVariantsAreClearErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"(let x 99999999999999999999)",
       "parse error at line 1: the number literal 99999999999999999999 is out of range"},
      {"(let x -99999999999999999999)",
       "parse error at line 1: the number literal -99999999999999999999 is out of range"},
      {"(let x 1e999999)", "parse error at line 1: the number literal 1e999999 is out of range"},
      {"(datatype N (Z)) (extract (Z) 0)",
       "extract needs a number of variants of at least 1, got 0"},
  };
  for (const Case& c : cases) {
    EGraph g;
    auto r = g.run_program_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().display(), c.message);
  }
}

// What an evaluation stopped by the interrupt check leaves (the expression compiled for it) goes
// to the leftover release, which a caller uses to free it elsewhere; nothing goes there when the
// evaluation ends, fails otherwise, or has no release to hand it to.
std::vector<std::unique_ptr<EGraph::Leftover>> leftovers;
void keep_leftover(std::unique_ptr<EGraph::Leftover> leftover) noexcept {
  leftovers.push_back(std::move(leftover));
}
bool never_stop() { return false; }

TEST(Limits, AnEvaluationStoppedByTheInterruptCheckHandsOverWhatItCompiled) {
  // A list of 20,000 cells, the last of which divides by `divisor`.
  const auto list = [](int64_t divisor) {
    std::vector<eqsat::Expr> quotient;
    quotient.push_back(eqsat::int_lit(1));
    quotient.push_back(eqsat::int_lit(divisor));
    std::vector<eqsat::Expr> last;
    last.push_back(eqsat::call("/", std::move(quotient)));
    eqsat::Expr e = eqsat::call("Nil", std::move(last));
    for (int64_t i = 0; i < 20000; ++i) {
      std::vector<eqsat::Expr> cell;
      cell.push_back(eqsat::int_lit(i));
      cell.push_back(std::move(e));
      e = eqsat::call("Cons", std::move(cell));
    }
    return e;
  };
  // The polls of a whole evaluation: the last of them comes while the expression is evaluated,
  // after it was compiled.
  int polls = 0;
  {
    EGraph g;
    ASSERT_TRUE(g.run_program_text("(datatype L (Nil i64) (Cons i64 L))"));
    checks_before_stop = 1 << 30;
    g.set_interrupt_check(&stop_after_countdown);
    ASSERT_TRUE(g.eval_expr(list(1)));
    polls = (1 << 30) - checks_before_stop;
  }
  struct Case {
    const char* name;
    EGraph::InterruptCheck check;
    bool release;
    int64_t divisor;
    std::optional<Error::Kind> error;
    std::size_t handed;
  } cases[] = {
      {"stopped", &stop_after_countdown, true, 1, Error::Kind::Interrupted, 1},
      {"stopped, no release", &stop_after_countdown, false, 1, Error::Kind::Interrupted, 0},
      {"ended", &never_stop, true, 1, std::nullopt, 0},
      {"failed otherwise", &never_stop, true, 0, Error::Kind::Runtime, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    leftovers.clear();
    EGraph g;
    ASSERT_TRUE(g.run_program_text("(datatype L (Nil i64) (Cons i64 L))"));
    checks_before_stop = polls - 1;
    g.set_interrupt_check(c.check);
    if (c.release) g.set_leftover_release(&keep_leftover);
    auto value = g.eval_expr(list(c.divisor));
    if (c.error) {
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error().kind, *c.error) << value.error().display();
    } else {
      EXPECT_TRUE(value) << value.error().display();
    }
    EXPECT_EQ(leftovers.size(), c.handed);
    EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
  }
  leftovers.clear();
}

}  // namespace
