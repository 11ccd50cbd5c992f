/*
 * Runs small programs through an engine instance and compares the printed outcome with an expected
 * text, first for built-in operations on numbers, booleans, strings, vectors and sets, then for
 * the way an overloaded name such as + is resolved. The table-driven test builds a new instance
 * for each row, so no row sees what another left behind. The second test keeps one instance for
 * two programs, the second of which must be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "eqsat/egraph.h"

namespace {

// Each expression is evaluated and extracted; "no value" marks a primitive without a result.
TEST(Primitives, ComputeOrGiveNoValue) {
  // Integer addition wraps at the ends of i64, while a quotient that does not fit, the smallest
  // i64 over -1, has no value. Division truncates toward zero, so -7 over 2 gives -3 and leaves
  // -1. A plain comparison that fails has no value, where its bool- form gives false.
  struct Case {
    const char* expr;
    const char* shown;
  } cases[] = {
      {"(+ 2 3)", "5"},
      {"(- 2 5)", "-3"},
      {"(* -4 5)", "-20"},
      {"(+ 9223372036854775807 1)", "-9223372036854775808"},
      {"(/ 7 2)", "3"},
      {"(/ -7 2)", "-3"},
      {"(/ 1 0)", "no value"},
      {"(/ -9223372036854775808 -1)", "no value"},
      {"(% -7 2)", "-1"},
      {"(% 7 0)", "no value"},
      {"(min 3 -4)", "-4"},
      {"(max 3 -4)", "3"},
      {"(& 12 10)", "8"},
      {"(| 12 10)", "14"},
      {"(^ 12 10)", "6"},
      {"(<< 1 62)", "4611686018427387904"},
      {"(<< 1 64)", "no value"},
      {"(>> -8 1)", "-4"},
      {"(not-i64 0)", "-1"},
      {"(abs -5)", "5"},
      {"(< 1 2)", "()"},
      {"(< 2 1)", "no value"},
      {"(>= 2 2)", "()"},
      {"(bool-< 2 1)", "false"},
      {"(bool-= 4 4)", "true"},
      {"(to-f64 3)", "3.0"},
      {"(+ 0.5 0.25)", "0.75"},
      {"(/ 1.0 0.0)", "no value"},
      {"(% 5.5 2.0)", "1.5"},
      {"(^ 2.0 0.5)", "1.4142135623730951"},
      {"(- 0.0 inf)", "-inf"},
      {"(+ inf -inf)", "no value"},
      {"(neg 2.0)", "-2.0"},
      {"(abs -0.5)", "0.5"},
      {"(to-i64 -2.7)", "-2"},
      {"(to-i64 1e300)", "no value"},
      {"(bool-<= 1.0 1.0)", "true"},
      {"(not true)", "false"},
      {"(and true false)", "false"},
      {"(or true false)", "true"},
      {"(xor true true)", "false"},
      {"(+ \"ab\" \"c\")", "\"abc\""},
      {"(!= 1 2)", "()"},
      {"(!= \"a\" \"a\")", "no value"},
      {"(vec-length (vec-of 4 5 6))", "3"},
      {"(vec-get (vec-of 4 5 6) 2)", "6"},
      {"(vec-get (vec-of 4 5 6) -1)", "no value"},
      {"(vec-push (vec-empty) 1)", "(vec-of 1)"},
      {"(set-union (set-of 3 1) (set-of 2 3))", "(set-of 1 2 3)"},
      {"(set-insert (set-empty) 5)", "(set-of 5)"},
      {"(set-contains (set-of 1 2) 3)", "no value"},
      {"(set-length (set-of 1 1 2))", "2"},
  };
  for (const Case& c : cases) {
    eqsat::EGraph g;
    ASSERT_TRUE(g.run_program_text("(sort Ints (Vec i64)) (sort IntSet (Set i64))"));
    auto r = g.run_program_text(std::string("(extract ") + c.expr + ")");
    std::string shown;
    if (r) {
      shown = r->back().text;
    } else {
      // Checking the kind keeps a misspelled primitive or a parse error from passing as "no
      // value".
      EXPECT_EQ(r.error().kind, eqsat::Error::Kind::Runtime) << c.expr;
      shown = "no value";
    }
    EXPECT_EQ(shown, c.shown) << c.expr;
  }
}

TEST(Primitives, OverloadsAreChosenByArgumentSorts) {
  eqsat::EGraph g;
  // With n = 1 and x = 1.5, (+ x x) must add floats to 3.0 and (+ n n) integers to 2, which sets
  // (f 2). The second iteration starts from that row and sets (f 4) to 6.0, so both are needed.
  auto r = g.run_program_text(
      "(function f (i64) f64)"
      "(rule ((= x (f n)) (= y (+ x x)) (= m (+ n n))) ((set (f m) y)))"
      "(set (f 1) 1.5)"
      "(run 2)"
      "(check (= (f 2) 3.0))"
      "(check (= (f 4) 6.0))");
  EXPECT_TRUE(r) << r.error().display();
  // Nothing else in the rule mentions a or b, so no overload of + can be preferred.
  auto ambiguous = g.run_program_text("(rule ((= y (+ a b))) ())");
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().display(), "cannot infer the sorts of (+ a b)");
}

}  // namespace
