/*
 * Checks the text reader and the printer against each other, on whole commands and on single
 * expressions, without an engine to run them. Text in the printer's own form must survive parsing
 * and printing unchanged, while shorthands come back as the longer schedules they stand for.
 * Refused text is checked by its full error message, line number included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace {

using namespace eqsat;

// Each command text is printed back exactly as written (the printer's canonical form).
TEST(ReaderPrinter, CommandsPrintBackAsWritten) {
  // Only syntax matters here, so names such as Expr or f need no declaration. An entry must hold
  // exactly one command, as the size check below demands.
  const char* cases[] = {
      "(sort Expr)",
      "(sort Strs_Base (Vec String))",
      "(datatype Math (Num i64) (Add Math Math :cost 2) (Hole :unextractable))",
      "(constructor MkVar (String i64) Variable :cost 100)",
      "(constructor Leaf () Tree)",
      "(function lower_bound (Expr) f64 :merge (max old new))",
      "(relation belong_to (Expr Expr))",
      "(ruleset typing_rules)",
      "(rule ((= ty (ScalarTy scty (Static)))) ((is_static_scalar ty)) :ruleset typing_rules)",
      "(rule ((have (Bin l (BAnd) r))) ((have l) (have r)) :ruleset propagation :name "
      "\"have-and-elim\")",
      "(rule () ((known (MkIdx 0))))",
      "(rewrite (Bin a (BAdd) b) (Bin b (BAdd) a) :ruleset alg)",
      "(rewrite (Add a (Num 0)) a :when ((positive a) (= (type_of a) (T))) :subsume)",
      "(birewrite (Sub a b) (Add a (Neg b)))",
      "(let x (Num -3))",
      "(union (A) (B))",
      "(set (f (A) \"k\") 2.5)",
      "(subsume (Var \"x\"))",
      "(delete (f 1))",
      "(run-schedule (let-scheduler bo (back-off :match-limit 500 :ban-length 2)) "
      "(saturate (run R1)) (repeat 5 (seq (run R2) (run-with bo R3 :until (= a b)))))",
      "(check (= (f 1) 2) (g 3))",
      "(fail (check (A)))",
      "(extract (Add (Num 1) (Num 2)))",
      "(print-function hint_detected 10)",
      "(set-run-limits :iterations 10 :rows 1000)",
  };
  for (const char* text : cases) {
    auto parsed = parse_program(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().display();
    ASSERT_EQ(parsed->size(), 1u) << text;
    EXPECT_EQ(to_string((*parsed)[0]), text);
  }
}

TEST(ReaderPrinter, RunShorthandsBecomeSchedules) {
  // The count becomes a repeat around the run, and :until stays with the inner run.
  auto p = parse_program("(run 3) (run rs 2 :until (A))");
  ASSERT_TRUE(p);
  EXPECT_EQ(to_string((*p)[0]), "(run-schedule (repeat 3 (run)))");
  EXPECT_EQ(to_string((*p)[1]), "(run-schedule (repeat 2 (run rs :until (A))))");
  // Bare names become runs of those rule sets, and two children of saturate are gathered into one
  // seq.
  auto bare = parse_program("(run-schedule (saturate r1 r2))");
  ASSERT_TRUE(bare);
  EXPECT_EQ(to_string((*bare)[0]), "(run-schedule (saturate (seq (run r1) (run r2))))");
}

TEST(ReaderPrinter, StringLiteralsAreEscapedAndReadBack) {
  // The NUL is appended as a char because building a std::string from a literal stops at the first
  // NUL, which would drop "end".
  const std::string raw = std::string("quote\" back\\ nl\n tab\t cr\r bell\x07 nul") + '\0' + "end";
  std::string printed = to_string(string_lit(raw));
  // The letter after \x00 is itself a hex digit, so reading the text back works only if the reader
  // takes exactly two digits after \x.
  EXPECT_EQ(printed, "\"quote\\\" back\\\\ nl\\n tab\\t cr\\r bell\\x07 nul\\x00end\"");
  auto back = parse_expr(printed);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(std::get<std::string>(back->lit), raw);
}

TEST(ReaderPrinter, LiteralsOfEverySortRoundTrip) {
  // Printed floats must stay floats when read: 1.0 keeps its ".0", since "1" would be an integer.
  // The smallest i64 has no positive counterpart, so its sign has to be read together with its
  // digits.
  struct Case {
    Expr e;
    const char* text;
  } cases[] = {
      {int_lit(-42), "-42"},
      {int_lit(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {float_lit(1.0), "1.0"},
      {float_lit(-0.0), "-0.0"},
      {float_lit(0.1), "0.1"},
      {float_lit(1e300), "1e+300"},
      {float_lit(std::numeric_limits<double>::infinity()), "inf"},
      {float_lit(-std::numeric_limits<double>::infinity()), "-inf"},
      {float_lit(std::nan("")), "NaN"},
      {bool_lit(true), "true"},
      {unit_lit(), "()"},
      {call("f", {var("x"), call("g")}), "(f x (g))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_string(c.e), c.text);
    auto back = parse_expr(c.text);
    ASSERT_TRUE(back) << c.text;
    // The NaN row passes only if comparing expressions treats two NaN literals as equal, which ==
    // on doubles does not. The sign of -0.0 is checked by the text comparison above, as == on
    // doubles ignores it.
    EXPECT_EQ(*back, c.e) << c.text;
  }
}

TEST(ReaderPrinter, MalformedTextIsAParseErrorWithItsLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"(sort A", "parse error at line 1: unclosed list"},
      {"(sort A))", "parse error at line 1: unexpected closing bracket"},
      {"\n\n(f \"abc", "parse error at line 3: unterminated string"},
      {"(f \"a\\q\")", "parse error at line 1: unknown escape \\q"},
      {"(run-schedule (forever r))", "parse error at line 1: unknown schedule forever"},
      {"(rule ((A)) ((B)) :priority 1)", "parse error at line 1: unknown option :priority"},
      {"(function f (i64) i64 :merge)", "parse error at line 1: option :merge needs a value"},
      {"(run -1)", "parse error at line 1: expected a count for run"},
      {"(set x 1)", "parse error at line 1: set needs a function call as its target"},
      {"((f) 1)", "parse error at line 1: a call needs a name at its head"},
  };
  for (const Case& c : cases) {
    auto r = parse_program(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, Error::Kind::Parse);
    EXPECT_EQ(r.error().display(), c.message) << c.text;
  }
}

TEST(ReaderPrinter, DeepNestingIsRefusedNotACrash) {
  // The brackets are also left unclosed, so the depth must be noticed while reading, before the
  // end of the text is reached.
  std::string deep(200000, '(');
  auto r = parse_program(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "parse error at line 1: lists nested more than 3000 deep");
}

}  // namespace
