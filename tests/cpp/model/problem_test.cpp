// Problems: the objective grown by += and -=, constraints registered by name, and the text.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/debug/error_debug_forms.h"
#include "model/problem.h"
#include "model_builders.h"
#include "typing/typed_trees.h"
#include "support/debug_writer.h"

namespace bq::model {
namespace {

using namespace testing;
using ast::ComparisonOp;
using ast::ScalarKind;

// Only builds the untyped node. Names are not looked up here, so a tree over undeclared names such
// as `zz + aa` can be made and is refused later, when a problem step is given it.
lt::LRef arith(ast::BinaryNumericOp op, lt::LRef a, lt::LRef b) {
  return lt::e(ast::build::overloaded_binary_numeric(ast::located(op), std::move(a), std::move(b)));
}
lt::LRef plus(lt::LRef a, lt::LRef b) {
  return arith(ast::BinaryNumericOp::Add, std::move(a), std::move(b));
}

// x and y continuous variables, b a float placeholder.
Problem xyb_problem() {
  // The names go into the problem's own namespace. `single` and the objective steps type against
  // it, so these declarations must come before any expression that uses x, y or b.
  Problem p = problem_new("p", ProblemSense::MINIMIZE, std::nullopt);
  declare(p.namespace_, var_args("x", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, var_args("y", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, placeholder_args("b", ScalarKind::Float));
  return p;
}

// Types the comparison against the names `p` holds at the time of the call. The result is not
// registered: the caller wraps it with a span and hands it to `add_constraint`, which lets a test
// choose the line a definition claims to come from.
Constraint single(Problem& p, const std::string& name, lt::LRef comparison) {
  typing::TypingEnv env = p.namespace_.typing_env();
  auto c = new_single_constraint(env, name, std::nullopt, comparison);
  EXPECT_TRUE(c) << (c ? "" : error_text(c.error()));
  return std::move(*c);
}

// Shows the objective's expression alone, so a step can be checked without the sense and
// constraints around it.
std::string objective(const Problem& p) { return ast::display_expr(p.objective.expr()->inner); }

TEST(Problem, NewProblemText) {
  EXPECT_EQ(fmt_problem(problem_new("p", ProblemSense::MINIMIZE, std::nullopt)),
            "Problem(name=\"p\", sense=MINIMIZE, objective=0, constraints=[])");
  // Quotes inside the name come out escaped, and the description "d" has no place in the text.
  EXPECT_EQ(fmt_problem(problem_new("say \"p\"", ProblemSense::MAXIMIZE, "d")),
            "Problem(name=\"say \\\"p\\\"\", sense=MAXIMIZE, objective=0, constraints=[])");
}

// Added as b, then a, yet printed a first: the text follows the order of the names and not of the
// additions. With constraints present the list is written in braces, and each definition and each
// name ends with a comma, the last ones too.
TEST(Problem, ConstraintsPrintByName) {
  Problem p = xyb_problem();
  for (const char* name : {"b", "a"}) {
    auto c = single(p, name,
                    lt::compare(ComparisonOp::Leq, plus(lt::var("x"), lt::var("y")), lt::var("b")));
    // `add_constraint` returns an error or nothing, so an empty result means the constraint was
    // taken.
    ASSERT_FALSE(add_constraint(p, ast::located(std::move(c)), {}).has_value());
  }
  EXPECT_EQ(fmt_problem(p),
            "Problem(name=\"p\", sense=MINIMIZE, objective=0, constraints={a: "
            "[Constraint(name=\"a\", sense=LESS_THAN_EQUAL, left=x + y, right=b),],b: "
            "[Constraint(name=\"b\", sense=LESS_THAN_EQUAL, left=x + y, right=b),],})");
}

TEST(Problem, ObjectiveSteps) {
  struct Case {
    std::string what;
    // Left empty, the step applies to the literal 0 a new problem starts with.
    std::optional<lt::LRef> start;  // set as the objective first
    bool add;
    lt::LRef term;
    std::string objective;
  };
  // A literal zero objective, 0 or 0.0, gives way to the first term. `1 - 1` is not folded, so it
  // stays and the text is `1 - 1 + x`. The zero term is not symmetric: `x -= 0` leaves `x`, while
  // `x += 0` is written out as `x + 0`.
  const Case cases[] = {
      {"0 += x", std::nullopt, true, lt::var("x"), "x"},
      {"0 -= x", std::nullopt, false, lt::var("x"), "- x"},
      {"0.0 += x", lt::flt(0.0), true, lt::var("x"), "x"},
      {"(1 - 1) += x", arith(ast::BinaryNumericOp::Sub, lt::lit(1), lt::lit(1)), true, lt::var("x"),
       "1 - 1 + x"},
      {"x -= 0", lt::var("x"), false, lt::lit(0), "x"},
      {"x += 0", lt::var("x"), true, lt::lit(0), "x + 0"},
      {"x -= y", lt::var("x"), false, lt::var("y"), "x - y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Problem p = xyb_problem();
    if (c.start) {
      ASSERT_FALSE(problem_set_objective(p, *c.start).has_value());
    }
    auto error = c.add ? problem_iadd(p, c.term) : problem_isub(p, c.term);
    ASSERT_FALSE(error.has_value()) << error_text(*error);
    EXPECT_EQ(objective(p), c.objective);
  }
}

// Two refusals of different kinds, undeclared names and a comparison used as a term, must both
// leave the earlier `x` in place. The objective may therefore change only after the new term has
// been accepted.
TEST(Problem, FailedStepsLeaveTheObjective) {
  Problem p = xyb_problem();
  ASSERT_FALSE(problem_iadd(p, lt::var("x")).has_value());
  auto unknown = problem_iadd(p, plus(lt::var("zz"), lt::var("aa")));
  ASSERT_TRUE(unknown.has_value());
  // Only the first 72 characters are compared, which is why the expected text stops in the middle
  // of a word. The rest of the message is not pinned here.
  EXPECT_EQ(error_text(*unknown).substr(0, 72),
            "E-MD0100: No placeholder, named expression, decision variable, or catego");
  auto comparison = problem_isub(p, lt::compare(ComparisonOp::Leq, lt::var("x"), lt::lit(1)));
  ASSERT_TRUE(comparison.has_value());
  EXPECT_EQ(error_text(*comparison).substr(0, 9), "E-TE0004:");
  EXPECT_EQ(objective(p), "x");
}

TEST(Problem, SecondDefinitionsMustAgree) {
  Problem p = xyb_problem();
  auto first = single(p, "c", lt::compare(ComparisonOp::Leq, lt::var("x"), lt::lit(1)));
  ASSERT_FALSE(
      add_constraint(p, ast::located(std::move(first), lt::line(3)), lt::line(4)).has_value());
  // The same comparison from another line counts as agreement: spans take no part in it. The
  // definition is appended, not merged, so the name then holds two.
  auto same = single(p, "c", lt::compare(ComparisonOp::Leq, lt::var("x"), lt::lit(1)));
  ASSERT_FALSE(
      add_constraint(p, ast::located(std::move(same), lt::line(5)), lt::line(6)).has_value());
  EXPECT_EQ(p.constraint_map.at("c").size(), 2u);

  auto other = single(p, "c", lt::compare(ComparisonOp::Leq, lt::var("x"), lt::lit(2)));
  auto conflict = add_constraint(p, ast::located(std::move(other), lt::line(7)), lt::line(8));
  ASSERT_TRUE(conflict.has_value());
  EXPECT_EQ(error_text(*conflict),
            "E-MD0005: Constraint `c` has a conflicting definition.\n\n  existing: "
            "Constraint(name=\"c\", sense=LESS_THAN_EQUAL, left=x, right=1)\n      defined at: "
            "File \"model.py\", line 3, col 1-5\n  new: Constraint(name=\"c\", "
            "sense=LESS_THAN_EQUAL, left=x, right=2)\n      defined at: File \"model.py\", line "
            "7, col 1-5\n\nPossible fix: use a unique name or make the definitions identical.");
  // `std::get` throws if the error holds another alternative, so this line also checks the kind of
  // the error.
  const auto& held = std::get<diagnostics::ModelErrorMessage::ConflictingConstraintDefinition>(
      conflict->error->value);
  EXPECT_EQ(support::debug_string(held.new_).substr(0, 47),
            "Constraint { name: \"c\", body: Simple(SimpleComp");
  // The refusal carries exactly one frame, naming the constraint that was being added.
  ASSERT_EQ(conflict->call_stack.items.size(), 1u);
  EXPECT_EQ(diagnostics::model_item_text(conflict->call_stack.items[0]), "adding constraint `c`");
  EXPECT_EQ(p.constraint_map.at("c").size(), 2u);
}

// The first definition under a name is held apart from the later ones: indexing, iteration,
// a copy and the problem's texts still see them all, in the order added. A refusal after the
// first, and after a later one, changes nothing.
TEST(Problem, DefinitionsUnderOneNameKeepTheirOrder) {
  Problem p = xyb_problem();
  // Every definition in this test gets a line of its own, so the line serves as its identity when
  // the order is checked.
  auto line_of = [](const ast::Located<Constraint>& d) { return d.src_span.get().start.line; };
  auto lines = [&](const ConstraintDefinitions& definitions) {
    std::vector<std::uint64_t> out;
    for (const auto& definition : definitions) out.push_back(line_of(definition));
    return out;
  };
  // Returns true when the definition is refused. The bound decides: the first one held is `x <=
  // 1`, so a bound of 1 agrees with it and a bound of 2 conflicts.
  auto add = [&](std::uint64_t line, int bound) {
    auto c = single(p, "c", lt::compare(ComparisonOp::Leq, lt::var("x"), lt::lit(bound)));
    return add_constraint(p, ast::located(std::move(c), lt::line(line)), {}).has_value();
  };
  // An entry can exist with no definition in it, and must then say it is empty. The map is cleared
  // afterwards so that the first `add` meets no entry for `c`.
  EXPECT_TRUE(p.constraint_map.try_emplace("c").first->second.empty());
  p.constraint_map.clear();
  ASSERT_FALSE(add(1, 1));
  EXPECT_TRUE(add(2, 2));
  ASSERT_EQ(lines(p.constraint_map.at("c")), (std::vector<std::uint64_t>{1}));
  for (std::uint64_t line : {3, 4}) ASSERT_FALSE(add(line, 1));
  EXPECT_TRUE(add(5, 2));
  const ConstraintDefinitions& held = p.constraint_map.at("c");
  ASSERT_EQ(held.size(), 3u);
  EXPECT_FALSE(held.empty());
  EXPECT_EQ(lines(held), (std::vector<std::uint64_t>{1, 3, 4}));
  for (std::size_t k = 0; k < held.size(); ++k)
    EXPECT_EQ(line_of(held[k]), 1 + (k == 0 ? 0 : k + 1));
  EXPECT_EQ(line_of(held.front()), 1u);

  const Problem copy = p;
  EXPECT_EQ(lines(copy.constraint_map.at("c")), (std::vector<std::uint64_t>{1, 3, 4}));
  // The text carries no span, so three agreeing definitions print as the same piece three times.
  const std::string one = "Constraint(name=\"c\", sense=LESS_THAN_EQUAL, left=x, right=1),";
  EXPECT_EQ(fmt_problem(copy),
            "Problem(name=\"p\", sense=MINIMIZE, objective=0, constraints={c: [" + one + one + one +
                "],})");
  const std::string debug = support::debug_string(copy);
  std::size_t definitions = 0;
  // Counts the pieces by their opening words, restarting one character past each match so that the
  // search moves on.
  for (auto at = debug.find("Constraint {"); at != std::string::npos;
       at = debug.find("Constraint {", at + 1))
    ++definitions;
  EXPECT_EQ(definitions, 3u);
}

// Names in the orders loops write them: each ends under its name in byte order, with its
// definitions in the order added, however the name before sorts. `copy_at` copies the problem
// (and `move_at` moves it) after that many names; the names after go to both, or to the target.
TEST(Problem, ConstraintsFindTheirNamesInAnyOrder) {
  // Stops when `i` equals `to`, which is left out, so `step` may be negative but must land on `to`
  // exactly. Counting from 1200 to 0 by -1 gives c1200 down to c1.
  auto loop = [](const char* prefix, int from, int to, int step) {
    std::vector<std::string> names;
    for (int i = from; i != to; i += step) names.push_back(prefix + std::to_string(i));
    return names;
  };
  auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The names of a loop writing a constraint per prefix each step.
  auto in_turn = [](const std::vector<std::string>& prefixes, int steps) {
    // Prefixes u, v, w give u0, v0, w0, u1 and so on, so neighbouring names belong to different
    // runs.
    std::vector<std::string> names;
    for (int i = 0; i < steps; ++i)
      for (const std::string& prefix : prefixes) names.push_back(prefix + std::to_string(i));
    return names;
  };
  struct Case {
    std::string what;
    std::vector<std::string> names;
    std::size_t copy_at = 0;  // 0: no copy
    std::size_t move_at = 0;  // 0: no move
  };
  // Byte order differs from counting order: c10 sorts before c2, so a loop's next name is often
  // not the last in the map. The runs of u, v, w are cut at 151, in the middle of a step: u50 is
  // already in, v50 and w50 come after the copy or move.
  const Case cases[] = {
      {"a loop's names", loop("c", 0, 1200, 1)},
      {"counting down", loop("c", 1200, 0, -1)},
      {"padded", {"c000", "c001", "c002", "c010", "c011"}},
      {"repeats", {"b", "b", "a", "a", "c", "b", "c", "c"}},
      {"the name after, again", {"a", "c", "b", "c", "b", "a", "d", "c"}},
      {"two loops in turn",
       joined(loop("a", 0, 300, 1), joined(loop("b", 0, 300, 1), loop("a", 0, 300, 1)))},
      {"interleaved prefixes", {"x1", "y1", "x2", "y2", "x10", "y10", "x3", "", "y3", "x"}},
      {"numbered past ten", loop("pair", 0, 1200, 1)},
      {"two runs in turn, numbered past ten", in_turn({"balance0_", "setup0_"}, 1200)},
      {"more runs in turn than entries kept", in_turn({"a", "b", "ab", "c", "abc", "", "b1"}, 150)},
      {"runs sharing their starts", in_turn({"row", "row_", "ro", "rows1"}, 300)},
      {"a few entries on and back, and past them",
       {"d", "f", "h", "j", "l", "n", "p", "e", "o", "g", "n", "c", "m",
        "b", "q", "a", "p", "i", "r", "k", "0", "z", "j", "h", "l", "1"}},
      {"a neighbour's name again, on and back",
       {"b", "d", "f", "h", "b", "f", "h", "d", "b", "h", "b"}},
      {"a copy halfway", loop("c", 0, 200, 1), 100},
      {"a move halfway", loop("c", 0, 200, 1), 0, 100},
      {"a copy of runs in turn", in_turn({"u", "v", "w"}, 100), 151},
      {"a move of runs in turn", in_turn({"u", "v", "w"}, 100), 0, 151},
      {"a copy, then repeats", {"a", "b", "c", "b", "a", "c", "d"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Problem p = xyb_problem();
    std::optional<Problem> copy;
    std::map<std::string, std::size_t> expected;
    std::map<std::string, std::size_t> expected_copy;
    for (std::size_t k = 0; k < c.names.size(); ++k) {
      // Taken before name k is added, so a copy at 100 starts with c0 to c99. The expected counts
      // are copied at the same moment, as both sides grow separately from here.
      if (c.copy_at != 0 && k == c.copy_at) {
        copy = p;
        expected_copy = expected;
      }
      if (c.move_at != 0 && k == c.move_at) {
        // Goes through move construction and then move assignment onto a problem that already has
        // declarations. The names that follow are added to the problem that came back.
        Problem moved = std::move(p);
        p = xyb_problem();
        p = std::move(moved);
      }
      const std::string& name = c.names[k];
      // The second pointer stays null until the copy exists. Each target gets a row of its own,
      // typed in its own namespace, because adding moves the row away.
      for (Problem* target : {&p, copy ? &*copy : nullptr}) {
        if (target == nullptr) continue;
        auto row = single(*target, name, lt::compare(ComparisonOp::Leq, lt::var("x"), lt::lit(1)));
        // The comparison is the same for every name, so a repeated name always agrees with its
        // first definition and is never refused as a conflict.
        ASSERT_FALSE(
            add_constraint(*target, ast::located(std::move(row), lt::line(k + 1)), {}).has_value());
      }
      ++expected[name];
      if (copy) ++expected_copy[name];
    }
    // Walks both maps in step. `std::map` orders strings by bytes, which is the order wanted of
    // the constraints. The sizes are asserted first, since a longer constraint map would carry
    // `at` past the end.
    auto check = [&](const Problem& problem, const std::map<std::string, std::size_t>& wanted) {
      ASSERT_EQ(problem.constraint_map.size(), wanted.size());
      auto at = wanted.begin();
      for (const auto& [name, definitions] : problem.constraint_map) {
        EXPECT_EQ(name, at->first);
        EXPECT_EQ(definitions.size(), at->second) << name;
        for (const auto& definition : definitions) EXPECT_EQ(definition.inner.name, name);
        ++at;
      }
    };
    check(p, expected);
    if (copy) check(*copy, expected_copy);
  }
}

}  // namespace
}  // namespace bq::model

namespace bq::model {
namespace {

// An objective grown by 10^5 steps in a Python loop is a chain that deep: it is typed one term
// at a time, printed and dropped without exhausting the stack.
TEST(Problem, DeepObjectives) {
  constexpr int kSteps = typing::testing::kManyLevels;
  Problem p = problem_new("p", ProblemSense::MAXIMIZE, std::nullopt);
  testing::declare(p.namespace_, testing::var_args("x", DecisionVarKind::CONTINUOUS));
  const auto x = testing::lt::var("x");
  // Every step adds the same `x` tree, so the depth comes from the chain of additions and not from
  // the terms.
  for (int i = 0; i < kSteps; ++i) ASSERT_FALSE(problem_iadd(p, x).has_value());
  const std::string text = fmt_problem(p);
  // The first step replaces the starting 0 with `x`, and each later one adds the four characters
  // of ` + x`. Three steps would give 1 + 2 * 4 = 9 characters, `x + x + x`.
  EXPECT_EQ(text.size(),
            std::string("Problem(name=\"p\", sense=MAXIMIZE, objective=, constraints=[])").size() +
                std::string("x").size() + (kSteps - 1) * std::string(" + x").size());
  // The last 21 characters are one ` + x` and the 17 that close the text, so the chain was printed
  // to its end.
  EXPECT_EQ(text.substr(text.size() - 21), " + x, constraints=[])");
}

}  // namespace
}  // namespace bq::model
