// Rules whose compile is put off until a run needs it: the same database, outputs, values and
// errors as rules compiled as they are declared, compiled once for an instance and its clones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eqsat/egraph.h"

namespace {

using eqsat::EGraph;

std::string program_outputs(EGraph& g, const std::string& program) {
  auto r = g.run_program_text(program);
  if (!r) return "error: " + r.error().display();
  std::string out;
  for (const eqsat::Output& o : *r) out += o.text + "\n";
  return out;
}

std::string run_with(bool deferred, const std::string& declared, const std::string& rest) {
  EGraph g;
  g.set_deferred_rule_compiles(deferred);
  const std::string first = program_outputs(g, declared);
  g.set_deferred_rule_compiles(false);
  return first + program_outputs(g, rest);
}

TEST(DeferredRules, CompileAsTheyWouldHaveWhenDeclared) {
  struct Case {
    const char* what;
    const char* declared;  // run with compiles put off
    const char* rest;      // run after
  } cases[] = {
      {"literals numbered in declaration order",
       "(datatype T (Name String)) (function weight (T) f64 :merge (max old new))"
       "(rule ((Name \"b\")) ((set (weight (Name \"b\")) 2.5)))"
       "(rewrite (Name \"a\") (Name \"c\"))",
       "(Name \"d\") (Name \"a\") (Name \"b\") (run 2) (print-function Name)"
       "(print-function weight)"},
      {"a table declared after the rule stays unknown to it",
       "(datatype T (Leaf i64)) (rule ((Leaf x)) ((later (Leaf x))))",
       "(relation later (T)) (Leaf 1) (run 1)"},
      {"a global declared after the rule does not stand for its variable",
       "(datatype T (Leaf i64)) (relation seen (T)) (rule ((Leaf x)) ((seen (Leaf x))))",
       "(let x (Leaf 7)) (Leaf 1) (run 1) (print-function seen)"},
      {"an overload added after the rule is not among its candidates",
       "(datatype T (Leaf i64)) (function size (T) i64 :merge new)"
       "(rule ((Leaf x)) ((set (size (Leaf x)) (+ x 1))))",
       "(Leaf 1) (run 1) (print-function size)"},
      {"a named rule, its parts taken from the command",
       "(datatype T (Leaf i64)) (relation seen (T))"
       "(rule ((Leaf x)) ((seen (Leaf x))) :name \"see\")",
       "(Leaf 3) (run 1) (print-function seen)"},
      {"a type refusal, at the first run",
       "(datatype T (Leaf i64)) (rule ((Leaf x)) ((Leaf \"text\")))", "(Leaf 1) (run 1)"},
      {"a birewrite's reversed rule",
       "(datatype T (Leaf i64) (Add T T) (Wrap T)) (birewrite (Add a (Wrap b)) (Wrap (Add b a)))",
       "(Add (Leaf 1) (Wrap (Leaf 2))) (run 2) (print-function Add) (print-function Wrap)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string eager = run_with(false, c.declared, c.rest);
    const std::string deferred = run_with(true, c.declared, c.rest);
    // A refusal comes at the run instead of at the declaration, with the same text.
    if (eager.rfind("error: ", 0) == 0) {
      EXPECT_EQ(deferred.substr(deferred.find("error: ")), eager.substr(0, eager.find('\n')));
      continue;
    }
    EXPECT_EQ(deferred, eager);
  }
}

TEST(DeferredRules, ValuesAreNumberedAsByRulesCompiledAtOnce) {
  // Handles are numbers in interning order: what rows and sets of strings are ordered by.
  const char* program =
      "(datatype T (Name String)) (rule ((Name \"y\")) ((Name \"x\"))) (ruleset later)"
      "(rule ((Name \"w\")) ((Name \"v\") (Name \"u\")) :ruleset later)";
  EGraph eager, deferred;
  deferred.set_deferred_rule_compiles(true);
  ASSERT_TRUE(eager.run_program_text(program));
  ASSERT_TRUE(deferred.run_program_text(program));
  for (const char* text : {"new", "u", "v", "w", "x", "y"})
    EXPECT_EQ(deferred.string_handle(text), eager.string_handle(text)) << text;
}

TEST(DeferredRules, CompiledWhenAskedOrByARun) {
  EGraph g;
  g.set_deferred_rule_compiles(true);
  ASSERT_TRUE(
      g.run_program_text("(datatype T (Leaf i64)) (ruleset rs) (rewrite (Leaf 1) (Leaf 2))"
                         "(rule ((Leaf x)) ((Leaf \"no\")) :ruleset rs)"));
  // Every set a compile may be asked for, the default one first, a clone's the same.
  EXPECT_EQ(g.ruleset_names(), (std::vector<std::string>{"", "rs"}));
  EXPECT_EQ(g.clone().ruleset_names(), g.ruleset_names());
  EXPECT_EQ(g.compile_deferred_rules(""), true);
  EXPECT_EQ(g.compile_deferred_rules("unknown"), false);
  // A refusal is not kept: each compile or run that needs the rule reports it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto compiled = g.compile_deferred_rules("rs");
    ASSERT_FALSE(compiled);
    EXPECT_EQ(compiled.error().display(),
              "type mismatch in (Leaf \"no\"): expected i64, found String");
  }
  // The other set runs all the same.
  auto ran = g.run_program_text("(Leaf 1) (run 1) (check (= (Leaf 1) (Leaf 2)))");
  EXPECT_TRUE(ran) << ran.error().display();
}

}  // namespace
