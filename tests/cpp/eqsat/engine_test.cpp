/*
 * Drives eqsat::EGraph from outside: a test builds one or more instances, mostly from program
 * text, then reads the returned outputs or error, the table sizes, the class counts and the
 * results of check commands. State stays in the instance between calls, so a later program relies
 * on the declarations and terms that earlier ones left, also after a command was refused. The
 * results hold either a value or an error, so the tests assert which one they got before reading
 * it. The clone tests turn whole runs into text with output_texts and compare copies with their
 * original or with an instance run alone. The matching tests run one program in both matching
 * modes and compare the resulting databases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace {

using eqsat::EGraph;
using eqsat::Error;

TEST(Declarations, NameBoundTwiceCarriesTheNameAndKeepsEarlierCommands) {
  // Sorts, constructors, functions, relations, rule sets, globals and primitives share one
  // namespace: (ruleset T) clashes with a sort, (let g (A)) with a global and (function + ...)
  // with a built-in primitive. The second field is the name the error must carry, which for the
  // datatype is its sort and not its variant.
  struct Case {
    const char* second;
    const char* name;
  } cases[] = {
      {"(sort T)", "T"},
      {"(datatype T (Other))", "T"},
      {"(constructor A () T)", "A"},
      {"(function A () i64)", "A"},
      {"(relation rs (T))", "rs"},
      {"(ruleset T)", "T"},
      {"(ruleset rs)", "rs"},
      {"(let g (A))", "g"},
      {"(function + (i64) i64)", "+"},
  };
  for (const Case& c : cases) {
    EGraph g;
    ASSERT_TRUE(g.run_program_text("(datatype T (A)) (ruleset rs) (let g (A))"));
    // The refused command stands between two others. (A) has run by then and must keep its effect.
    // B is not declared, so a run that went on past the refusal would meet an unknown function;
    // the AlreadyBound error shows that it stopped at the first failure.
    auto r = g.run_program_text(std::string("(A) ") + c.second + " (B)");
    ASSERT_FALSE(r) << c.second;
    EXPECT_EQ(r.error().kind, Error::Kind::AlreadyBound) << c.second;
    EXPECT_EQ(r.error().name, c.name) << c.second;
    EXPECT_EQ(r.error().display(), std::string("the name ") + c.name + " is already bound");
    // Earlier declarations and terms are intact; nothing of the refused command exists.
    EXPECT_TRUE(g.run_program_text("(check (A)) (check (= g (A)))")) << c.second;
    // The term (A) has been evaluated several times by now, first by the let, and still has one
    // row, because equal terms share a node.
    EXPECT_EQ(g.table_size("A"), 1u);
    // table_size gives an empty optional for a name it does not know. This matters for (datatype T
    // (Other)): the clash is on T, and the variant must not be left behind as a declared
    // constructor.
    EXPECT_FALSE(g.table_size("Other"));
  }
}

TEST(Declarations, CommandsAreTypeCheckedBeforeTheyRun) {
  // The expected text is the whole display of the error, so a change of wording has to be made
  // here too. The last two commands pass the type check and fail while they are evaluated, which
  // is why their kind is Runtime: w is declared but has no entries, and 1 / 0 has no value.
  struct Case {
    const char* command;
    Error::Kind kind;
    const char* message;
  } cases[] = {
      {"(C)", Error::Kind::Unbound, "unknown function C"},
      {"(function f (Nope) i64)", Error::Kind::Unbound, "unknown sort Nope"},
      {"(constructor K (i64) i64)", Error::Kind::Type,
       "constructor K must build an equality sort, not i64"},
      {"(N 1 2)", Error::Kind::Type, "N takes 1 argument, got 2 in (N 1 2)"},
      {"(N \"one\")", Error::Kind::Type,
       "type mismatch in (N \"one\"): expected i64, found String"},
      {"(union (N 1) 3)", Error::Kind::Type, "type mismatch in (union (N 1) 3): T and i64"},
      {"(union 1 3)", Error::Kind::Type,
       "union needs values of an equality sort, not i64, in (union 1 3)"},
      {"(rule ((= e (N n))) ((union e m)))", Error::Kind::Unbound, "unbound variable m"},
      {"(rule ((= x y)) ())", Error::Kind::Type, "cannot infer the sort of variable x"},
      {"(rule ((< a 3)) ())", Error::Kind::Type,
       "the arguments of primitive < are not bound by the query"},
      {"(rule ((N n)) ((let n 2)))", Error::Kind::Type, "let binds the name n a second time"},
      {"(rule ((N n)) ((set (N n) (N 2))))", Error::Kind::Type,
       "set needs a function, and N is not one"},
      {"(rule ((N n)) ((subsume (w (N n)))))", Error::Kind::Type,
       "subsume needs a constructor, and w is not one"},
      {"(run missing 1)", Error::Kind::Unbound, "unknown rule set missing"},
      {"(run-schedule (run-with bo r))", Error::Kind::Unbound, "unknown rule set r"},
      {"(run-schedule (run-with bo))", Error::Kind::Unbound, "unknown scheduler bo"},
      {"(print-function nothing 3)", Error::Kind::Unbound, "unknown function nothing"},
      {"(function m (T) i64 :merge (+ old \"x\"))", Error::Kind::Type,
       "no primitive + fits the sorts in (+ old \"x\")"},
      {"(sort L (List i64))", Error::Kind::Unsupported, "unknown container sort List"},
      {"(extract (w (N 1)))", Error::Kind::Runtime, "function w has no entry for (w T#0)"},
      {"(extract (/ 1 0))", Error::Kind::Runtime, "primitive / has no value for (/ 1 0)"},
  };
  for (const Case& c : cases) {
    EGraph g;
    // A new instance for each case keeps the commands apart. The message about w prints its
    // argument as T#0, a number that would otherwise depend on the terms made by the cases before
    // it.
    ASSERT_TRUE(g.run_program_text("(datatype T (N i64)) (function w (T) i64)"));
    auto r = g.run_program_text(c.command);
    ASSERT_FALSE(r) << c.command;
    EXPECT_EQ(r.error().kind, c.kind) << c.command << ": " << r.error().display();
    EXPECT_EQ(r.error().display(), c.message) << c.command;
  }
}

// Terms inserted through the API have no depth limit: conversion layers insert expressions
// built by loops. Inserting, extracting, printing, converting back, copying and comparing all
// work without recursion.
TEST(Declarations, DeepExpressionsInsertExtractAndPrint) {
  EGraph g;
  ASSERT_TRUE(g.run_program_text("(datatype N (Z) (S N))"));
  // Deep enough that a function calling itself once per level would be likely to exhaust the
  // stack, in the library or in the destructor of Expr.
  constexpr int kDepth = 100'000;
  eqsat::Expr e = eqsat::call("Z");
  for (int i = 0; i < kDepth; ++i) {
    std::vector<eqsat::Expr> args;
    args.push_back(std::move(e));  // an initializer list would copy the whole chain
    // Wraps the previous chain in one more S. The old e was moved into args first, so each step
    // costs the same however long the chain is; copying it would make the loop quadratic.
    e = eqsat::call("S", std::move(args));
  }
  auto value = g.eval_expr(e);
  ASSERT_TRUE(value) << value.error().display();
  auto x = g.extract_value(*value);
  ASSERT_TRUE(x) << x.error().display();
  // One node for each S and one for Z. Each node costs 1 here, so the cost is the same number.
  EXPECT_EQ(x->dag.size(), kDepth + 1u);
  EXPECT_EQ(x->cost, kDepth + 1u);
  const std::string text = x->dag.to_string(x->root);
  // The innermost (Z) takes 3 characters, and each S around it adds "(S " and ")", 4 more. For
  // depth 1 that is (S (Z)), 7 characters; here it is 400,003.
  EXPECT_EQ(text.size(), 3u + kDepth * 4u);
  EXPECT_EQ(text.substr(0, 8), "(S (S (S");
  // Two printers are compared: the one that walks the extracted DAG by ids and the one that walks
  // the expression tree.
  EXPECT_EQ(eqsat::to_string(e), text);
  const eqsat::Expr back = x->dag.to_expr(x->root);
  EXPECT_TRUE(back == e);
  eqsat::Expr copy = back;
  EXPECT_TRUE(copy == e);
  // Program text is written by people: the reader keeps its nesting limit.
  auto read = g.run_program_text("(let deep " + text + ")");
  // The same term that went in through eval_expr is refused as text, so the limit belongs to the
  // reader and not to the database.
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().display(), "parse error at line 1: lists nested more than 3000 deep");
}

// The parser would not produce these commands, but code that fills in the structs can. Each has a
// kind whose required part is left out: an action command without its action, a fail without the
// command it wraps, a saturate without a body, and a Vec sort without an element sort. They must
// come back as errors, not as a read of something absent.
TEST(Declarations, CommandsBuiltInCodeWithMissingPartsAreRefused) {
  eqsat::Command empty_action;
  empty_action.kind = eqsat::Command::Kind::Action;
  eqsat::Command empty_fail;
  empty_fail.kind = eqsat::Command::Kind::Fail;
  // This schedule is placed inside a sequence below, so looking at the outermost schedule is not
  // enough: the check has to reach the nested ones.
  eqsat::Schedule hollow;
  hollow.kind = eqsat::Schedule::Kind::Saturate;
  eqsat::Command bad_sort = eqsat::cmd_sort("V");
  bad_sort.container = "Vec";
  const eqsat::Command cases[] = {empty_action, empty_fail,
                                  eqsat::cmd_run_schedule({eqsat::sched_seq({hollow})}), bad_sort};
  for (const eqsat::Command& c : cases) {
    EGraph g;
    auto r = g.run_command(c);
    ASSERT_FALSE(r) << eqsat::to_string(c);
    // rfind with position 0 can match at the start alone, so this asks whether the message begins
    // with "malformed".
    EXPECT_EQ(r.error().display().rfind("malformed", 0), 0u) << r.error().display();
  }
}

TEST(Instances, AreIndependent) {
  EGraph a, b;
  ASSERT_TRUE(a.run_program_text("(datatype T (X) (Y)) (union (X) (Y))"));
  EXPECT_FALSE(b.sort_by_name("T"));
  ASSERT_TRUE(b.run_program_text("(datatype T (X) (Y)) (X) (Y)"));
  // The fail command succeeds when the command inside it fails, so this passes because b has not
  // taken over the union made in a, although both use the same names.
  EXPECT_TRUE(b.run_program_text("(fail (check (= (X) (Y))))"));
  EXPECT_TRUE(a.run_program_text("(check (= (X) (Y)))"));
  EXPECT_EQ(a.class_count(), 1u);
  EXPECT_EQ(b.class_count(), 2u);
}

// The texts of a program's outputs, one after another.
std::string output_texts(EGraph& g, const char* program) {
  auto r = g.run_program_text(program);
  // A failure becomes part of the text, so comparing two runs also compares their errors, and a
  // failed run shows its message in the mismatch.
  if (!r) return "error: " + r.error().display();
  std::string out;
  for (const eqsat::Output& o : *r) out += o.text + "\n";
  return out;
}

TEST(Instances, ACloneRunsOnAsTheOriginalWouldAndLeavesItAlone) {
  // Strings (interned), a set sort holding classes, a merged function, a rule whose
  // semi-naive progress is half way, a scheduler: the parts a copy must take over.
  const char* setup =
      "(datatype T (Name String) (Pair T T)) (sort Ts (Set T))"
      "(function size (T) i64 :merge (max old new)) (relation edge (T T)) (relation path (T T))"
      "(function group (T) Ts :merge (set-union old new))"
      "(rule ((edge a b)) ((path a b) (set (group a) (set-of b))))"
      "(rule ((path a b) (edge b c)) ((path a c) (set (size a) 1)))"
      "(edge (Name \"a\") (Name \"b\")) (edge (Name \"b\") (Name \"c\"))"
      "(edge (Name \"c\") (Name \"d\")) (run 1)";
  // Continues from the half-way state. The new edge from d to e has to combine with paths found
  // before the clone was made, so lost matching progress or rows would show in the printed tables.
  const char* rest =
      "(union (Name \"d\") (Pair (Name \"a\") (Name \"a\"))) (edge (Name \"d\") (Name \"e\"))"
      "(run-schedule (let-scheduler bo (back-off :match-limit 2 :ban-length 1))"
      " (saturate (run-with bo)))"
      "(print-function path) (print-function group) (print-function size) (extract (Name \"d\"))";
  EGraph original = EGraph::extended();
  ASSERT_TRUE(original.run_program_text(setup));
  // Held in an optional so that the copy can be destroyed further down while a clone made from it
  // lives on.
  std::optional<EGraph> copy = original.clone();
  const size_t paths_before = *original.table_size("path");

  // Running the copy changes nothing in the original; equal strings keep one handle.
  const std::string from_copy = output_texts(*copy, rest);
  EXPECT_EQ(original.table_size("path"), paths_before);
  // The setup names a, b, c and d, and the rest adds e. If the copy gave a known string a second
  // handle, (Name "a") would become a new row and the count would pass 5.
  EXPECT_EQ(copy->table_size("Name"), 5u);
  ASSERT_TRUE(copy->run_program_text("(Name \"a\") (Name \"e\")"));
  EXPECT_EQ(copy->table_size("Name"), 5u);

  // The original, run the same way afterwards, gives what the copy gave.
  EXPECT_EQ(output_texts(original, rest), from_copy);
  // Equal texts alone would also result from two runs that went wrong in the same way. This path
  // needs the three edges of the setup and the one added after cloning, so it shows that the run
  // really continued.
  EXPECT_NE(from_copy.find("(path (Name \"a\") (Name \"e\"))"), std::string::npos) << from_copy;

  // A copy outlives its original, extension commands included.
  EGraph second = copy->clone();
  // From here on, second has to live without the instance it was cloned from: whatever the two
  // shared must be kept alive by second as well.
  copy.reset();
  EXPECT_EQ(output_texts(second, "(run-schedule (saturate (run))) (print-function path)"),
            output_texts(original, "(run-schedule (saturate (run))) (print-function path)"));
  const size_t names = *second.table_size("Name");
  ASSERT_TRUE(second.run_program_text("(Name \"c\") (Name \"new\")"));
  // The string "c" is found among those taken over through two clones, while "new" is interned
  // afresh, so the table grows by one row and not by two.
  EXPECT_EQ(second.table_size("Name"), names + 1);
}

TEST(Instances, ClonesRunOnThreadsOfTheirOwnAsOneRunAlone) {
  // The clones share their rules' compiled plans: each runs its own matching progress over
  // them, whatever the others do meanwhile, and the original is left as it was.
  EGraph original = EGraph::extended();
  ASSERT_TRUE(original.run_program_text(
      "(datatype T (Node i64)) (relation edge (T T)) (relation path (T T))"
      "(rule ((edge a b)) ((path a b)))"
      "(rule ((path a b) (edge b c)) ((path a c)))"
      "(edge (Node 1) (Node 2)) (edge (Node 2) (Node 3)) (run 1)"));
  const char* rest =
      "(edge (Node 3) (Node 4)) (edge (Node 4) (Node 1))"
      "(run-schedule (saturate (run))) (print-function path)";
  std::optional<EGraph> alone = original.clone();
  // The four edges form the cycle 1, 2, 3, 4, 1, so at saturation each of the 4 nodes reaches each
  // of the 4: 16 paths. The edges added by this text close the cycle, so the result depends on
  // paths from before the clone and on new ones.
  const std::string expected = output_texts(*alone, rest);
  // Sized before the threads start and not resized later, because each thread holds a reference to
  // its own element.
  std::vector<std::string> found(4);
  std::vector<std::thread> threads;
  for (std::string& out : found)
    threads.emplace_back([&original, &out, rest] {
      // The clone is made inside the thread, so several threads read the original at the same
      // time. Nothing may change the original until they have been joined.
      EGraph copy = original.clone();
      out = output_texts(copy, rest);
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& out : found) EXPECT_EQ(out, expected);
  // The setup's (run 1) turned the two edges into two paths. The path from 1 to 3 needs a second
  // iteration, since the rules of an iteration match what was there before its actions. A count
  // above 2 would mean that a clone had written into the original.
  EXPECT_EQ(original.table_size("path"), 2u);
  EXPECT_EQ(output_texts(original, rest), expected);
}

TEST(Instances, ClonesOfNeverRunRulesMakeTheirPlansOnThreadsAsOneInstanceAlone) {
  // No rule has matched before the clones are made: their threads make the shared plans on
  // their first matches, at once, and each run finds what an instance of its own finds.
  const char* setup =
      "(datatype T (Node i64)) (relation edge (T T)) (relation path (T T))"
      "(rule ((edge a b)) ((path a b)))"
      "(rule ((path a b) (edge b c) (edge c d)) ((path a d)))"
      "(rule ((path a b) (path b c) (edge c a)) ((path c c)))"
      "(edge (Node 1) (Node 2)) (edge (Node 2) (Node 3)) (edge (Node 3) (Node 1))";
  const char* rest = "(run-schedule (saturate (run))) (print-function path)";
  EGraph alone = EGraph::extended();
  ASSERT_TRUE(alone.run_program_text(setup));
  const std::string expected = output_texts(alone, rest);
  // The edges form a cycle of three. Node 3 reaches itself by path 3-1 followed by edges 1-2 and
  // 2-3, so this row shows that the rules with three atoms were matched and not just the one that
  // copies edges.
  EXPECT_NE(expected.find("(path (Node 3) (Node 3))"), std::string::npos) << expected;
  // Made on the clones' first matches, or ahead of them on the instance they share; or the
  // rules themselves compiled on the clones' first runs, once for all of them.
  enum class Made { OnFirstMatches, Ahead, WithDeferredCompiles };
  for (const Made made : {Made::OnFirstMatches, Made::Ahead, Made::WithDeferredCompiles}) {
    SCOPED_TRACE(made == Made::Ahead                  ? "plans made ahead"
                 : made == Made::WithDeferredCompiles ? "rules compiled on first runs"
                                                      : "plans made on first matches");
    EGraph original = EGraph::extended();
    // Has to come before the setup, because the setting decides what happens when a rule is
    // declared. In this mode the clones share rules that are not compiled yet, and the threads'
    // first runs meet at that step.
    original.set_deferred_rule_compiles(made == Made::WithDeferredCompiles);
    ASSERT_TRUE(original.run_program_text(setup));
    EXPECT_FALSE(original.make_join_plans("no such set"));
    // The empty name stands for the default rule set, which holds the three rules of the setup. In
    // the other two modes the plans are left for the threads to make.
    if (made == Made::Ahead) {
      EXPECT_TRUE(original.make_join_plans(""));
    }
    std::vector<std::string> found(4);
    std::vector<std::thread> threads;
    for (std::string& out : found)
      threads.emplace_back([&original, &out, rest] {
        EGraph copy = original.clone();
        out = output_texts(copy, rest);
      });
    for (std::thread& t : threads) t.join();
    for (const std::string& out : found) EXPECT_EQ(out, expected);
    // The original runs last, after its clones have used what they share with it, and must still
    // find what an untouched instance finds.
    EXPECT_EQ(output_texts(original, rest), expected);
  }
}

TEST(Instances, EvaluateExpressionsAndExtractTheirValues) {
  EGraph g;
  ASSERT_TRUE(g.run_program_text("(datatype M (Num i64) (Add M M)) (sort Ms (Vec M))"));
  auto v = g.eval_expr(eqsat::call(
      "Add", {eqsat::call("Num", {eqsat::int_lit(1)}), eqsat::call("Num", {eqsat::int_lit(2)})}));
  ASSERT_TRUE(v) << v.error().display();
  EXPECT_EQ(g.sort_name(v->sort), "M");
  auto again = g.eval_expr(eqsat::call(
      "Add", {eqsat::call("Num", {eqsat::int_lit(1)}), eqsat::call("Num", {eqsat::int_lit(2)})}));
  ASSERT_TRUE(again);
  // Evaluating an equal expression again gives the same value, not merely an equivalent one: the
  // nodes are looked up before any is made.
  EXPECT_EQ(*again, *v);
  auto x = g.extract_value(*v);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->dag.to_string(x->root), "(Add (Num 1) (Num 2))");
  EXPECT_EQ(x->cost, 5u);  // two Num, one Add, two literals
  const eqsat::Term& root = x->dag.get(x->root);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(x->dag.get(root.children[0]).name, "Num");
  // The children of a term are ids into the same DAG. lookup goes the other way, from a term to
  // its id, so looking up the term stored under an id must return that id.
  EXPECT_EQ(x->dag.lookup(x->dag.get(root.children[1])), root.children[1]);

  auto n = g.eval_expr(eqsat::int_lit(7));
  ASSERT_TRUE(n);
  EXPECT_EQ(g.sort_name(n->sort), "i64");
  // An i64 value carries the integer itself in its bits, not a handle into a table.
  EXPECT_EQ(n->bits, 7u);
  auto vec = g.eval_expr(eqsat::call("vec-of", {eqsat::call("Num", {eqsat::int_lit(5)})}));
  ASSERT_TRUE(vec) << vec.error().display();
  // Nothing in the expression names the sort; Ms follows from the element, since it is the vector
  // sort declared over M.
  EXPECT_EQ(g.sort_name(vec->sort), "Ms");
  auto vx = g.extract_value(*vec);
  ASSERT_TRUE(vx);
  EXPECT_EQ(vx->dag.to_string(vx->root), "(vec-of (Num 5))");
}

TEST(Runs, SafetyLimitsEndARunWithAnErrorNamingTheLimit) {
  // Has no fixpoint: each iteration wraps the longest chain in one more S, which adds one row.
  // Such a run ends by its count or by a limit.
  const char* growing = "(datatype N (Z) (S N)) (rule ((= e (S x))) ((S e))) (S (Z))";
  {
    EGraph g;
    // The row limit is far out of reach of 20 iterations, so the iteration limit must be the one
    // that stops the run. The second block sets the two the other way round.
    g.set_run_limits({.iterations = 20, .rows = 1'000'000});
    ASSERT_TRUE(g.run_program_text(growing));
    auto r = g.run_program_text("(run-schedule (saturate (run)))");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::LimitReached);
    EXPECT_EQ(r.error().name, "iteration");
    // The limit counts per command: a following bounded run is allowed again.
    EXPECT_TRUE(g.run_program_text("(run 5)"));
    // With a limit of 20, the 21st iteration is refused. The growing rule always has something
    // left to do, so the run cannot end early at a fixpoint.
    EXPECT_FALSE(g.run_program_text("(run 21)"));
  }
  {
    EGraph g;
    g.set_run_limits({.iterations = 1'000'000, .rows = 100});
    ASSERT_TRUE(g.run_program_text(growing));
    auto r = g.run_program_text("(run 1000)");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::LimitReached);
    EXPECT_EQ(r.error().display(), "run stopped: the database size limit of 100 was reached");
  }
}

TEST(Runs, RepetitionsStopAtAFixpoint) {
  EGraph g;
  g.set_run_limits({.iterations = 10, .rows = 1000});
  ASSERT_TRUE(g.run_program_text(
      "(relation edge (i64 i64)) (relation path (i64 i64))"
      "(rule ((edge a b)) ((path a b))) (rule ((path a b) (edge b c)) ((path a c)))"
      "(edge 1 2) (edge 2 3)"));
  // Asks for far more than the 10 iterations allowed and still succeeds, because iterations made
  // are counted and not those requested. The first finds paths 1-2 and 2-3, the second 1-3, and
  // the next finds nothing new and ends the run.
  auto r = g.run_program_text("(run 1000000)");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(g.table_size("path"), 3u);
}

TEST(Runs, MergeConflictDuringRebuildNamesTheFunction) {
  EGraph g;
  // weight is declared without a merge, so it has no way to combine two values for one key. The
  // union makes (A) and (B) the same key, and the values 1 and 2 collide.
  auto r = g.run_program_text(
      "(datatype T (A) (B)) (function weight (T) i64) (set (weight (A)) 1) (set (weight (B)) 2)"
      "(union (A) (B))");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Error::Kind::MergeConflict);
  EXPECT_EQ(r.error().name, "weight");
  // The rebuild still finished: the union holds, the entry that was there first is kept.
  EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
  EXPECT_TRUE(g.run_program_text("(check (= (A) (B))) (check (= (weight (B)) 1))"));
  EXPECT_EQ(g.table_size("weight"), 1u);
}

TEST(Runs, AnErrorInARuleLeavesACanonicalDatabase) {
  EGraph g;
  // The unions put (F (K 1)), (F (K 2)) and (F (K 3)) into one class, while w is set to 1, 2 and 3
  // on them. With no merge for w this is a conflict in the middle of a rule run, with unions
  // already made that the engine still has to work through before it returns the error.
  auto r = g.run_program_text(
      "(datatype T (K i64) (F T)) (function w (T) i64)"
      "(rule ((= x (K n))) ((union (F x) (F (K (+ n 1)))) (set (w (F x)) n)))"
      "(K 1) (K 2) (K 3)"
      "(run 1)");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Error::Kind::MergeConflict);
  EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
}

// A union of a matched class with a node that does not exist yet puts the node straight into
// that class, also when the node holds the class itself.
TEST(Runs, NewNodesOfAUnionJoinTheMatchedClass) {
  EGraph g;
  ASSERT_TRUE(
      g.run_program_text("(datatype N (Z) (S N) (P N N) (Q N N))"
                         "(rewrite (S x) (P x x))"
                         "(rule ((= e (S x))) ((union e (Q e (S x)))))"
                         "(let a (S (Z)))"
                         "(run 2)"));
  // In the second rule e and (S x) are the same class, so the node it builds is (Q a a), a member
  // of the class it refers to. The second iteration matches again and must find that node and not
  // build another.
  EXPECT_TRUE(g.run_program_text("(check (= a (P (Z) (Z)))) (check (= a (Q a a)))"));
  EXPECT_EQ(g.class_count(), 2u);  // (Z), and a with all its nodes
  EXPECT_EQ(g.table_size("P"), 1u);
  EXPECT_EQ(g.table_size("Q"), 1u);
  EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
}

// Semi-naive matching must reach the database naive matching reaches.
TEST(Runs, SemiNaiveAndNaiveMatchingAgree) {
  // The tables field lists those whose row counts are compared. The bounded chain does not
  // saturate: it must have 8 rows of S in both modes, one to start with and one for each of the 7
  // iterations, so a match found an iteration late would show.
  struct Case {
    const char* name;
    const char* program;
    std::vector<const char*> tables;
  } cases[] = {
      {"transitive closure",
       "(relation edge (i64 i64)) (relation path (i64 i64))"
       "(rule ((edge a b)) ((path a b)))"
       "(rule ((path a b) (edge b c)) ((path a c)))"
       "(edge 1 2) (edge 2 3) (edge 3 4) (edge 4 1) (edge 5 6)"
       "(run-schedule (saturate (run)))",
       {"path"}},
      {"commutativity and associativity",
       "(datatype M (Num i64) (Add M M))"
       "(rewrite (Add a b) (Add b a))"
       "(rewrite (Add (Add a b) c) (Add a (Add b c)))"
       "(Add (Add (Num 1) (Num 2)) (Add (Num 3) (Num 4)))"
       "(run-schedule (saturate (run)))",
       {"Add", "Num"}},
      {"folding with merges",
       "(datatype M (Num i64) (Add M M) (Mul M M))"
       "(function val (M) i64 :merge (min old new))"
       "(rule ((= e (Num n))) ((set (val e) n)))"
       "(rule ((= e (Add a b)) (= x (val a)) (= y (val b))) ((set (val e) (+ x y))))"
       "(rule ((= e (Mul a b)) (= x (val a)) (= y (val b))) ((set (val e) (* x y))))"
       "(rewrite (Mul a (Add b c)) (Add (Mul a b) (Mul a c)))"
       "(Mul (Num 2) (Add (Num 3) (Add (Num 4) (Num 5))))"
       "(run-schedule (saturate (run)))",
       {"val", "Add", "Mul"}},
      {"unions found late",
       "(datatype T (L i64) (F T) (G T T))"
       "(rule ((= a (F x)) (= b (F y)) (!= x y) (= (G x y) (G y x))) ((union x y)))"
       "(G (L 1) (L 2)) (F (L 1)) (F (L 2)) (F (F (L 1)))"
       "(union (G (L 1) (L 2)) (G (L 2) (L 1)))"
       "(run 5)",
       {"F", "G", "L"}},
      {"bounded chain",
       "(datatype N (Z) (S N)) (rule ((= e (S x))) ((S e))) (S (Z)) (run 7)",
       {"S"}},
      {"a global whose class changes",
       // (A) is older than g, so the union keeps A's class and the F entry stays as it was;
       // only the constant of the rule changes its canonical value.
       "(datatype T (A) (B) (F T)) (A) (let g (B)) (relation hit (T))"
       "(rule ((F g)) ((hit g))) (F (A)) (run 1) (union (A) (B)) (run 1)",
       {"hit"}},
  };
  for (const Case& c : cases) {
    EGraph semi, naive;
    naive.set_naive_matching(true);
    auto a = semi.run_program_text(c.program);
    auto b = naive.run_program_text(c.program);
    ASSERT_TRUE(a) << c.name << ": " << a.error().display();
    ASSERT_TRUE(b) << c.name << ": " << b.error().display();
    for (const char* t : c.tables)
      EXPECT_EQ(semi.table_size(t), naive.table_size(t)) << c.name << " " << t;
    // Row counts alone could agree while different terms were united, so the number of classes is
    // compared as well.
    EXPECT_EQ(semi.class_count(), naive.class_count()) << c.name;
  }
}

// Tables wider than a compiled rule keeps inline (more than four terms to an atom, more than
// eight columns to a plan step): joins bind, key and check every column, in both modes.
TEST(Runs, JoinsOverWideTablesUseEveryColumn) {
  // The second row is there to be rejected: it starts with 10, the last column of the first row,
  // but its middle columns run the other way. A join that looked at the shared end column and
  // skipped the middle ones would link 1 to 1 as well.
  const char* program =
      "(relation wide (i64 i64 i64 i64 i64 i64 i64 i64 i64 i64))"
      "(relation linked (i64 i64)) (relation self (i64))"
      "(wide 1 2 3 4 5 6 7 8 9 10) (wide 10 9 8 7 6 5 4 3 2 1)"
      "(wide 10 2 3 4 5 6 7 8 9 11) (wide 5 5 5 5 5 5 5 5 5 5)"
      // The last column of one row is the first of another, all middle columns equal.
      "(rule ((wide a b c d e f g h i j) (wide j b c d e f g h i k)) ((linked a k)))"
      // A variable repeated across all ten columns.
      "(rule ((wide x x x x x x x x x x)) ((self x)))"
      "(run 3)";
  for (bool naive : {false, true}) {
    EGraph g;
    g.set_naive_matching(naive);
    auto r = g.run_program_text(program);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(g.table_size("linked"), 2u) << naive;  // 1 to 11, and the all-fives row to itself
    EXPECT_EQ(g.table_size("self"), 1u) << naive;
    EXPECT_TRUE(g.run_program_text("(check (linked 1 11)) (check (linked 5 5)) (check (self 5))"))
        << naive;
  }
}

// Rules declared without a name are reported under their text, however the command came in:
// kept by the instance (a temporary, or a program), or borrowed (a named variable).
TEST(Runs, ReportsUnnamedRulesByTheirText) {
  const std::string declarations = "(datatype M (Num i64) (Add M M)) (ruleset r)";
  struct Case {
    const char* command;
    std::vector<std::string> names;
  } cases[] = {
      {"(rule ((= e (Add a b))) ((Add b a)) :ruleset r)",
       {"(rule ((= e (Add a b))) ((Add b a)) :ruleset r)"}},
      {"(rewrite (Add a b) (Add b a) :ruleset r)", {"(rewrite (Add a b) (Add b a) :ruleset r)"}},
      {"(birewrite (Add a (Add b c)) (Add (Add a b) c) :ruleset r)",
       {"(birewrite (Add a (Add b c)) (Add (Add a b) c) :ruleset r)",
        "(birewrite (Add a (Add b c)) (Add (Add a b) c) :ruleset r) (reversed)"}},
  };
  // The ways differ in who owns the command: the instance may take the parts of a temporary, must
  // leave a named variable as it is, and parses the program text itself. The reported name must be
  // the same in each.
  enum class Way { Temporary, Borrowed, ProgramText };
  for (const Case& c : cases) {
    for (Way way : {Way::Temporary, Way::Borrowed, Way::ProgramText}) {
      EGraph g;
      ASSERT_TRUE(g.run_program_text(declarations));
      auto parsed = eqsat::parse_program(c.command);
      ASSERT_TRUE(parsed && parsed->size() == 1u) << c.command;
      std::expected<eqsat::Outputs, Error> declared;
      switch (way) {
        case Way::Temporary:
          declared = g.run_command(std::move(parsed->front()));
          break;
        case Way::Borrowed:
          declared = g.run_command(parsed->front());
          break;
        case Way::ProgramText:
          declared = g.run_program_text(c.command);
          break;
      }
      ASSERT_TRUE(declared) << declared.error().display();
      // This term matches both directions of the birewrite: its right argument is an Add, as the
      // left side needs, and so is its left argument, as the right side needs.
      auto r = g.run_program_text("(Add (Add (Num 1) (Num 2)) (Add (Num 3) (Num 4))) (run r 1)");
      ASSERT_TRUE(r) << r.error().display();
      const eqsat::Output& report = r->back();
      std::vector<std::string> names;
      for (const auto& rr : report.report) names.push_back(rr.rule);
      EXPECT_EQ(names, c.names) << c.command << " way " << static_cast<int>(way);
    }
  }
}

TEST(Runs, ReportsCountMatchesPerRule) {
  EGraph g;
  auto r = g.run_program_text(
      "(relation edge (i64 i64)) (relation path (i64 i64))"
      "(rule ((edge a b)) ((path a b)) :name \"base\")"
      "(rule ((path a b) (edge b c)) ((path a c)) :name \"step\")"
      "(edge 1 2) (edge 2 3) (edge 3 4)"
      "(run-schedule (saturate (run)))");
  ASSERT_TRUE(r) << r.error().display();
  // The declarations and the edges give no output, so the one entry is the report of the schedule,
  // with matches added up over its iterations.
  ASSERT_EQ(r->size(), 1u);
  const eqsat::Output& report = (*r)[0];
  EXPECT_EQ(report.kind, eqsat::Output::Kind::RunReport);
  EXPECT_TRUE(report.updated);
  ASSERT_EQ(report.report.size(), 2u);
  EXPECT_EQ(report.report[0].rule, "base");
  EXPECT_EQ(report.report[0].matches, 3u);  // each edge once, thanks to semi-naive matching
  EXPECT_EQ(report.report[1].rule, "step");
  EXPECT_EQ(report.report[1].matches, 3u);  // 1-3, 2-4, 1-4
  EXPECT_EQ(g.table_size("path"), 6u);
  auto again = g.run_program_text("(run 1)");
  ASSERT_TRUE(again);
  // The database is saturated, so another iteration changes nothing and says so.
  EXPECT_FALSE((*again)[0].updated);
}

TEST(Runs, BackOffSchedulerBansBusyRulesButStillSaturates) {
  const char* program =
      "(datatype M (Num i64) (Add M M))"
      "(ruleset comm)"
      "(rewrite (Add a b) (Add b a) :ruleset comm)"
      "(rewrite (Add (Add a b) c) (Add a (Add b c)) :ruleset comm)"
      "(let e (Add (Add (Num 1) (Num 2)) (Add (Num 3) (Num 4))))";
  EGraph plain, backed;
  ASSERT_TRUE(plain.run_program_text(program));
  ASSERT_TRUE(backed.run_program_text(program));
  ASSERT_TRUE(plain.run_program_text("(run-schedule (saturate (run comm)))"));
  auto r = backed.run_program_text(
      "(run-schedule (let-scheduler bo (back-off :match-limit 2 :ban-length 1))"
      "              (saturate (run-with bo comm)))");
  ASSERT_TRUE(r) << r.error().display();
  // Grouping four different numbers in every order gives one class for each non-empty subset, 15
  // in all, and 50 Add rows. The low match limit makes the scheduler hold rules back; if an
  // iteration that was quiet because of a ban counted as the fixpoint, rows would be missing here.
  EXPECT_EQ(backed.table_size("Add"), plain.table_size("Add"));
  EXPECT_EQ(backed.class_count(), plain.class_count());
  EXPECT_TRUE(
      backed.run_program_text("(check (= e (Add (Num 4) (Add (Num 3) (Add (Num 2) (Num 1))))))"));
  // A scheduler name is bound once.
  auto twice = backed.run_program_text("(run-schedule (let-scheduler bo (back-off)))");
  // The name outlives the run-schedule command that bound it, so a later command cannot bind it
  // again.
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().name, "bo");
}

TEST(Output, PrintFunctionGivesRowsAsTerms) {
  EGraph g;
  auto r = g.run_program_text(
      "(datatype T (A) (B i64)) (function f (T i64) String) (relation r (T))"
      "(set (f (A) 1) \"one\") (set (f (B 2) 2) \"two\") (r (A))"
      "(print-function f 1) (print-function r) (print-function f)"
      "(relation none (T)) (print-function none) (print-function f 0)");
  ASSERT_TRUE(r) << r.error().display();
  // One output for each print-function, in program order; the declarations and the set actions
  // give none.
  ASSERT_EQ(r->size(), 5u);
  const eqsat::Output& first = (*r)[0];
  EXPECT_EQ(first.kind, eqsat::Output::Kind::FunctionRows);
  EXPECT_EQ(first.function, "f");
  ASSERT_EQ(first.rows.size(), 1u);
  // A row is a pair of ids into the DAG that belongs to this output: first the call with its
  // arguments, then the value stored for it.
  EXPECT_EQ(first.dag.to_string(first.rows[0].first), "(f (A) 1)");
  EXPECT_EQ(first.dag.to_string(first.rows[0].second), "\"one\"");
  // A relation has no value to show, so its rows are printed without an arrow.
  EXPECT_EQ((*r)[1].text, "(\n   (r (A))\n)");
  EXPECT_EQ((*r)[2].text, "(\n   (f (A) 1) -> \"one\"\n   (f (B 2) 2) -> \"two\"\n)");
  // Nothing to show: no rows, whether the function has none or none are asked for.
  for (std::size_t k : {3u, 4u}) {
    EXPECT_EQ((*r)[k].kind, eqsat::Output::Kind::FunctionRows);
    EXPECT_TRUE((*r)[k].rows.empty());
    EXPECT_EQ((*r)[k].text, "(\n)");
  }
}

}  // namespace
