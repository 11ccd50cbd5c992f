// Terms inserted from a DAG, and the same actions run as commands inserted directly, against
// the actions compiled: the database (every table's rows, the number of classes) and the
// errors agree.

#include "eqsat/term_insertion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/output.h"
#include "eqsat/reader.h"

namespace {

using eqsat::EGraph;
using eqsat::TermDag;
using eqsat::TermId;

constexpr const char* kDeclarations =
    "(datatype E (Num i64) (Real f64) (Text String) (Flag bool) (Add E E) (Pair E E))"
    "(sort Es (Vec E)) (sort Ss (Vec String)) (sort ESet (Set E))"
    "(constructor Many (Es) E) (constructor Names (Ss) E) (constructor Both (Es Ss) E)"
    "(constructor Group (ESet) E)"
    "(function score (E) i64 :merge (max old new))"
    "(function kind (E) E :merge new)"
    "(function size (E) i64)"
    "(function link (E E) E :merge new)"
    "(let g (Num 7))";
constexpr const char* kTables[] = {"Num",   "Real", "Text",  "Flag",  "Add",  "Pair", "Many",
                                   "Names", "Both", "Group", "score", "kind", "size", "link"};

TermId add(TermDag& dag, const eqsat::Expr& e) {
  switch (e.kind) {
    case eqsat::Expr::Kind::Lit:
      return dag.add_lit(e.lit);
    case eqsat::Expr::Kind::Var:
      return dag.add_var(e.name);
    case eqsat::Expr::Kind::Call:
      break;
  }
  std::vector<TermId> children;
  for (const eqsat::Expr& a : e.args) children.push_back(add(dag, a));
  return dag.add_app(e.name, std::move(children));
}

TermId term(TermDag& dag, const std::string& text) {
  auto e = eqsat::parse_expr(text);
  EXPECT_TRUE(e) << text;
  return add(dag, *e);
}

std::string database(EGraph& g) {
  std::string out = "classes " + std::to_string(g.class_count()) + "\n";
  for (const char* t : kTables) {
    auto printed = g.run_program_text(std::string("(print-function ") + t + " 100000)");
    if (!printed) return printed.error().display();
    const eqsat::Output& rows = printed->at(0);
    for (const auto& [input, output] : rows.rows)
      out += rows.dag.to_string(input) + " -> " + rows.dag.to_string(output) + "\n";
  }
  return out;
}

struct Op {
  enum class K { Insert, Set, Let } k;
  std::string name;  // function or global
  std::vector<std::string> args;
  std::string value;
};

std::string command_of(const Op& op) {
  switch (op.k) {
    case Op::K::Insert:
      return op.value;
    case Op::K::Let:
      return "(let " + op.name + " " + op.value + ")";
    case Op::K::Set:
      break;
  }
  std::string call = "(" + op.name;
  for (const std::string& a : op.args) call += " " + a;
  return "(set " + call + ") " + op.value + ")";
}

std::string run_direct(EGraph& g, TermDag& dag, eqsat::TermInsertion& insertion, const Op& op) {
  switch (op.k) {
    case Op::K::Insert: {
      auto r = insertion.insert(term(dag, op.value));
      return r ? "" : r.error().display();
    }
    case Op::K::Let: {
      auto r = insertion.let(op.name, term(dag, op.value));
      return r ? "" : r.error().display();
    }
    case Op::K::Set:
      break;
  }
  std::vector<TermId> args;
  for (const std::string& a : op.args) args.push_back(term(dag, a));
  auto r = insertion.set(op.name, args, term(dag, op.value));
  (void)g;
  return r ? "" : r.error().display();
}

using K = Op::K;

TEST(TermInsertion, WritesTheDatabaseAndErrorsOfTheActions) {
  const std::vector<std::vector<Op>> cases = {
      // Shared subterms, every base sort, a global.
      {{K::Insert, "", {}, "(Add (Num 1) (Add (Num 1) (Text \"a\")))"},
       {K::Insert, "", {}, "(Pair (Real 2.5) (Pair (Flag true) g))"},
       {K::Let, "h", {}, "(Add g (Num 1))"},
       {K::Insert, "", {}, "(Pair h h)"}},
      // Container primitives typed by their place, an empty vector at two sorts in one term.
      {{K::Insert, "", {}, "(Many (vec-of (Num 1) (Num 2)))"},
       {K::Insert, "", {}, "(Names (vec-of \"a\" \"b\"))"},
       {K::Insert, "", {}, "(Both (vec-empty) (vec-empty))"},
       {K::Insert, "", {}, "(Group (set-of (Num 2) (Num 1) (Num 2)))"}},
      // Sets merge as the function says; a set of a new key and of an existing one.
      {{K::Set, "score", {"(Num 1)"}, "3"},
       {K::Set, "score", {"(Num 1)"}, "2"},
       {K::Set, "score", {"(Num 1)"}, "9"},
       {K::Set, "kind", {"(Num 1)"}, "(Text \"x\")"},
       {K::Set, "kind", {"(Num 1)"}, "(Text \"y\")"},
       {K::Set, "size", {"(Many (vec-of g))"}, "(+ 1 2)"}},
      // A value sharing terms with its argument, none inserted before; a value of the wrong
      // sort after an argument that types (nothing goes in).
      {{K::Set, "kind", {"(Add (Num 5) (Num 6))"}, "(Pair (Add (Num 5) (Num 6)) (Num 5))"},
       {K::Set, "kind", {"(Many (vec-of (Num 8)))"}, "(Many (vec-of (Num 8) (Num 9)))"},
       {K::Set, "kind", {"(Num 40)"}, "41"}},
      // Two arguments sharing terms with each other and the value, none inserted before; an
      // argument of the wrong sort after one that types (nothing goes in).
      {{K::Set,
        "link",
        {"(Add (Num 3) (Num 4))", "(Pair (Num 4) (Add (Num 3) (Num 4)))"},
        "(Pair (Num 3) (Many (vec-empty)))"},
       {K::Set, "link", {"(Num 3)", "(Many (vec-of (Num 3) g))"}, "(Num 4)"},
       {K::Set, "link", {"(Num 30)", "31"}, "(Num 32)"}},
      // A root the place does not type: the action path infers or refuses it.
      {{K::Insert, "", {}, "(vec-of \"a\")"}, {K::Insert, "", {}, "(vec-empty)"}},
      // Errors, each as the action gives it; what ran before stays.
      {{K::Insert, "", {}, "(Num 1)"}, {K::Insert, "", {}, "(Nope 1)"}},
      {{K::Insert, "", {}, "(Num 1 2)"}},
      {{K::Insert, "", {}, "(Num \"one\")"}},
      {{K::Insert, "", {}, "(Add (Num 1) (size (Num 1)))"}},
      {{K::Insert, "", {}, "(Num (/ 1 0))"}},
      {{K::Insert, "", {}, "(Pair unbound (Num 1))"}},
      {{K::Set, "Num", {"1"}, "(Num 2)"}},
      {{K::Set, "score", {"(Num 1)"}, "\"high\""}},
      {{K::Set, "nothing", {"1"}, "2"}},
      {{K::Let, "g", {}, "(Num 1)"}},
      {{K::Let, "Num", {}, "(Num 1)"}},
  };
  for (const std::vector<Op>& ops : cases) {
    EGraph compiled, by_actions, direct;
    compiled.set_compiled_actions(true);
    for (EGraph* g : {&compiled, &by_actions, &direct})
      ASSERT_TRUE(g->run_program_text(kDeclarations));
    TermDag dag;
    eqsat::TermInsertion insertion(direct, dag);
    for (const Op& op : ops) {
      auto reference = compiled.run_program_text(command_of(op));
      const std::string expected = reference ? "" : reference.error().display();
      auto as_command = by_actions.run_program_text(command_of(op));
      EXPECT_EQ(as_command ? "" : as_command.error().display(), expected) << command_of(op);
      EXPECT_EQ(run_direct(direct, dag, insertion, op), expected) << command_of(op);
    }
    EXPECT_EQ(database(by_actions), database(compiled)) << command_of(ops.front());
    EXPECT_EQ(database(direct), database(compiled)) << command_of(ops.front());
    EXPECT_EQ(direct.find_invariant_violation(), std::nullopt);
  }
}

TEST(TermInsertion, DeepTermsAndGrowingDagsAreInsertedOnce) {
  // A chain of 100,000 additions, inserted without recursion, then reused by later terms of
  // the same DAG after it grew.
  EGraph g;
  ASSERT_TRUE(g.run_program_text(kDeclarations));
  TermDag dag;
  TermId chain = dag.add_app("Num", {dag.add_lit(int64_t{0})});
  for (int64_t i = 1; i <= 100'000; ++i)
    chain = dag.add_app("Add", {chain, dag.add_app("Num", {dag.add_lit(i % 10)})});
  eqsat::TermInsertion insertion(g, dag);
  ASSERT_TRUE(insertion.insert(chain));
  EXPECT_EQ(g.table_size("Add"), 100'000u);
  EXPECT_EQ(g.table_size("Num"), 10u);  // 0 to 9, g's 7 among them
  const TermId pair = dag.add_app("Pair", {chain, chain});
  ASSERT_TRUE(insertion.insert(pair));
  EXPECT_EQ(g.table_size("Pair"), 1u);
  EXPECT_EQ(g.table_size("Add"), 100'000u);
  ASSERT_TRUE(insertion.set("score", std::vector<TermId>{pair}, dag.add_lit(int64_t{4})));
  EXPECT_EQ(g.table_size("score"), 1u);
  EXPECT_EQ(g.find_invariant_violation(), std::nullopt);
}

}  // namespace
