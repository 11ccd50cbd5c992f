// Rules a builder makes when a run of their set first needs them: the same database, values and
// errors as the builder's commands run at once, built once for an instance and its clones.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/reader.h"

namespace {

using eqsat::EGraph;
using eqsat::Literal;

// Throws when the text does not parse, so a slip in a rule's text is not taken for a refusal by
// the engine.
std::vector<eqsat::Command> parsed(const char* text) {
  auto commands = eqsat::parse_program(text);
  if (!commands) throw std::runtime_error(commands.error().display());
  return std::move(*commands);
}

// Atomic because ClonesOnThreadsBuildOnce can reach the builder from one of its threads. Only
// pair_rules counts its calls.
std::atomic<int> pair_builds{0};

// Two builders of one set, with rules declared between and after them.
std::vector<eqsat::Command> pair_rules() {
  pair_builds.fetch_add(1);
  return parsed(
      "(rewrite (Pair (Name \"b\") x) (Pair x (Name \"c\")) :ruleset rs)"
      "(birewrite (Wrap (Name \"z\")) (Name \"y\") :ruleset rs)"
      "(rule ((Pair a b)) ((set (weight a) 1.5)) :ruleset rs :name \"weigh\")"
      "(rule ((Name \"k\")) ((set (order (Name \"k\")) 2)) :ruleset rs)");
}
std::vector<eqsat::Command> wrap_rules() {
  return parsed(
      "(rewrite (Wrap (Wrap x)) (Wrap x) :ruleset rs)"
      "(rule ((Wrap x)) ((set (weight x) 0.5)) :ruleset rs)"
      "(rule ((Name \"k\")) ((set (order (Name \"k\")) 4)) :ruleset rs)");
}
// The string and f64 literals of pair_rules in the order they are first met, each listed once
// although "k" occurs twice. The integer 2 and the rule name "weigh" are not listed.
const std::vector<Literal> kPairLiterals = {
    std::string("b"), std::string("c"), std::string("z"), std::string("y"), 1.5, std::string("k")};
const std::vector<Literal> kWrapLiterals = {0.5, std::string("k")};

// `order` writes the rules that set it in the order their actions ran: one digit each.
const char* kRuleSetDeclarations =
    "(datatype T (Name String) (Pair T T) (Wrap T))"
    "(function weight (T) f64 :merge (max old new))"
    "(function order (T) i64 :merge (+ (* old 10) new)) (ruleset rs)"
    "(rule ((Name \"a\")) ((Name \"x\")) :ruleset rs)"
    "(rule ((Name \"k\")) ((set (order (Name \"k\")) 1)) :ruleset rs)";
// Sets 3, between the 2 of pair_rules and the 4 of wrap_rules. The merge old * 10 + new turns the
// order of the rules into digits: 1, 12, 123, 1234, 12345.
const char* kRulesBetween =
    "(rewrite (Pair x x) (Wrap x) :ruleset rs)"
    "(rule ((Name \"k\")) ((set (order (Name \"k\")) 3)) :ruleset rs)";
const char* kRulesAfter =
    "(rule ((Wrap (Name n))) ((Name \"w\")) :ruleset rs)"
    "(rule ((Name \"k\")) ((set (order (Name \"k\")) 5)) :ruleset rs)";
// The seed terms wake rules from different parts: the pair starting with "b" matches the first
// rewrite of pair_rules, the "q" pair the (Pair x x) rewrite declared between the builders, and
// "k" the rules that set order. That table is printed after a single iteration.
const char* kRunAndPrint =
    "(Pair (Name \"b\") (Name \"a\")) (Wrap (Wrap (Name \"z\"))) (Pair (Name \"q\") (Name \"q\"))"
    "(Name \"k\") (run rs 1) (print-function order) (run rs 3) (print-function Name)"
    "(print-function Pair) (print-function Wrap) (print-function weight)";

// Runs the program on g itself and so changes it. An error becomes text, which makes a failed run
// show up as a mismatch, and run reports are left out of the comparison.
std::string outputs_of(EGraph& g, const char* program) {
  auto r = g.run_program_text(program);
  if (!r) return "error: " + r.error().display();
  std::string out;
  for (const eqsat::Output& o : *r)
    if (o.kind != eqsat::Output::Kind::RunReport) out += o.text + "\n";
  return out;
}

// Rule texts and builders alternate, so the rules a builder makes must take their place between
// the ones written out.
EGraph declared_instance(bool deferred) {
  EGraph g;
  g.set_deferred_rule_compiles(deferred);
  EXPECT_TRUE(g.run_program_text(kRuleSetDeclarations));
  EXPECT_TRUE(g.add_rule_builder("rs", kPairLiterals, &pair_rules));
  EXPECT_TRUE(g.run_program_text(kRulesBetween));
  EXPECT_TRUE(g.add_rule_builder("rs", kWrapLiterals, &wrap_rules));
  EXPECT_TRUE(g.run_program_text(kRulesAfter));
  // Lowering the flag does not build what was put off; that waits for the first run that needs it.
  g.set_deferred_rule_compiles(false);
  return g;
}

TEST(BuiltRules, BuiltAtTheFirstRunAsIfDeclaredAtOnce) {
  EGraph eager = declared_instance(false);
  // The eager instance has already called the builder, so the count starts again here.
  pair_builds = 0;
  EGraph deferred = declared_instance(true);
  EXPECT_EQ(pair_builds.load(), 0);
  // Values are numbered as the rules would have numbered them, before anything is built.
  for (const char* text : {"a", "b", "c", "w", "x", "y", "z"})
    EXPECT_EQ(deferred.string_handle(text), eager.string_handle(text)) << text;
  // Cloned while nothing is built, so the original and the copy must share the one build that the
  // count below allows.
  EGraph copy = deferred.clone();
  const std::string expected = outputs_of(eager, kRunAndPrint);
  ASSERT_NE(expected.find("(order (Name \"k\")) -> 12345\n"), std::string::npos) << expected;
  EXPECT_EQ(outputs_of(deferred, kRunAndPrint), expected);
  EXPECT_EQ(outputs_of(copy, kRunAndPrint), expected);
  EXPECT_EQ(pair_builds.load(), 1);  // once for the instance and its clone
  // A clone made after the build takes the rules the same way.
  EGraph later = declared_instance(true).clone();
  EXPECT_EQ(outputs_of(later, kRunAndPrint), expected);
}

TEST(BuiltRules, ClonesOnThreadsBuildOnce) {
  EGraph eager = declared_instance(false);
  const std::string expected = outputs_of(eager, kRunAndPrint);
  pair_builds = 0;
  const EGraph prepared = declared_instance(true);
  // Sized before the threads start, so their references stay valid. Each thread writes its own
  // string, and the strings are read only after the joins.
  std::vector<std::string> outputs(4);
  std::vector<std::thread> threads;
  for (std::string& out : outputs)
    threads.emplace_back([&prepared, &out] {
      // The threads clone one const instance, possibly at the same time, and may all need the
      // rules at once.
      EGraph g = prepared.clone();
      out = outputs_of(g, kRunAndPrint);
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& out : outputs) EXPECT_EQ(out, expected);
  // prepared itself never runs, so this single build served all four clones.
  EXPECT_EQ(pair_builds.load(), 1);
}

// Without :ruleset the rewrite belongs to the default set and not to rs. The case below lists its
// literals correctly, so the set is the only thing wrong.
std::vector<eqsat::Command> other_set_rule() {
  return parsed("(rewrite (Name \"a\") (Name \"b\"))");
}
// Parses well, but is an action and not a rule.
std::vector<eqsat::Command> not_a_rule() { return parsed("(Name \"a\")"); }

TEST(BuiltRules, RefusedAtOnceOrAtEachBuild) {
  // error is looked for as a part of the message, so a case may give just the telling words.
  struct Case {
    const char* what;
    std::vector<Literal> literals;
    std::vector<eqsat::Command> (*build)();
    const char* error;
  } cases[] = {
      {"a literal missing",
       {std::string("b"), std::string("c")},
       &pair_rules,
       "the rule builder of rule set rs lists other literals than its rules hold, first met in "
       "the order: \"b\" \"c\" \"z\" \"y\" 1.5 \"k\""},
      {"literals in another order",
       {std::string("c"), std::string("b"), std::string("z"), std::string("y"), 1.5,
        std::string("k")},
       &pair_rules,
       "lists other literals"},
      {"a rule of another set",
       {std::string("a"), std::string("b")},
       &other_set_rule,
       "made a rule of rule set "},
      {"a command other than a rule",
       {std::string("a")},
       &not_a_rule,
       "made a command other than a rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EGraph eager;
    ASSERT_TRUE(eager.run_program_text(kRuleSetDeclarations));
    // Without deferral the builder is called inside add_rule_builder, so the mistake shows at
    // once.
    auto refused = eager.add_rule_builder("rs", c.literals, c.build);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find(c.error), std::string::npos)
        << refused.error().display();

    EGraph deferred;
    deferred.set_deferred_rule_compiles(true);
    ASSERT_TRUE(deferred.run_program_text(kRuleSetDeclarations));
    // Accepted here because the builder has not been called yet; the mistake comes to light in the
    // run.
    ASSERT_TRUE(deferred.add_rule_builder("rs", c.literals, c.build));
    deferred.set_deferred_rule_compiles(false);
    // Not kept: each run that needs the rules reports it.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto ran = deferred.run_program_text("(run rs 1)");
      ASSERT_FALSE(ran);
      // The text must equal the eager refusal, so the time of the build makes no difference to
      // what is reported.
      EXPECT_EQ(ran.error().display(), refused.error().display());
    }
  }
  // No rule set was declared in g, so the name is refused when the builder is added.
  EGraph g;
  EXPECT_FALSE(g.add_rule_builder("unknown", {}, &wrap_rules));
}

}  // namespace
