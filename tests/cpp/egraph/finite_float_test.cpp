/*
 * Exercises the finite-float sort of an e-graph from four sides: which primitive calls give a
 * result, how registration succeeds or fails, how the C++ value type compares and prints, and how
 * values turn into expressions and back from extracted terms. Tests that need the sort start from
 * registered(), which builds a fresh graph, so no value stored by one test is seen by another.
 * Calls travel as text: F and call write engine syntax, and eval parses it, runs it and decodes
 * the result by its sort's name. A primitive that refuses its input shows up as an empty optional.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "egraph/finite_float.h"
#include "eqsat/extension.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"

namespace {

using namespace bq::egraph;
using eqsat::EGraph;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

// Uses EXPECT because gtest's ASSERT macros return without a value and so compile only in
// functions returning void. A failed registration is therefore recorded and the graph is still
// handed to the test.
EGraph registered() {
  EGraph g = EGraph::extended();
  auto r = register_f64_with_fin_ops_sort(g);
  EXPECT_TRUE(r);
  return g;
}

// The value of an expression in the engine's syntax, where `F(x)` stands for the finite
// float x: a float for results of the finite-float or f64 sort, 1/0 for bool, 0 for unit;
// nothing when a primitive gives no result.
std::optional<double> eval(EGraph& g, const std::string& text) {
  // The text has to parse, since the expression is dereferenced just below.
  auto e = eqsat::parse_expr(text);
  EXPECT_TRUE(e) << text;
  auto v = g.eval_expr(*e);
  if (!v) return std::nullopt;
  std::string sort = g.sort_name(v->sort);
  if (sort == "F64WithFinF64Ops" || sort == "f64")
    return std::bit_cast<double>(g.base_payload(v->sort, v->bits));
  // For bool and unit the bits are a small integer, so they are converted by value. The float
  // sorts above must be reinterpreted instead: the payload of 1.0 read as an integer would give
  // 4607182418800017408.
  return static_cast<double>(v->bits);
}

// Infinities return early: through the number path, "inf" has neither a point nor an exponent, so
// it would come out as "inf.0".
std::string F(double x) {
  if (std::isinf(x)) return x > 0 ? "(f64_with_fin_f64_ops inf)" : "(f64_with_fin_f64_ops -inf)";
  char buf[64];
  // Seventeen significant digits bring any finite double back exactly, which 1.0 / 3 and kMax rely
  // on. The longest output is 22 characters of prefix, 24 of number and the closing parenthesis,
  // 47 in all, so 64 bytes are enough.
  std::snprintf(buf, sizeof buf, "(f64_with_fin_f64_ops %.17g)", x);
  std::string s = buf;
  // Index 21 is the space after the constructor name, so just the number is searched. A whole
  // number such as 7 prints as "7" and becomes "7.0", inserted before the closing parenthesis,
  // which keeps it a float literal; 1e+22 already has its exponent and stays as it is.
  if (s.find_first_of(".e", 21) == std::string::npos) s.insert(s.size() - 1, ".0");
  return s;
}

std::string call(const char* op, double a) { return std::string("(") + op + " " + F(a) + ")"; }
std::string call(const char* op, double a, double b) {
  return std::string("(") + op + " " + F(a) + " " + F(b) + ")";
}

TEST(FiniteFloatPrimitives, FollowTheTableOfResultsAndRefusals) {
  EGraph g = registered();
  // The smallest positive double. Its log10 is about -323.3, an ordinary finite result, whereas ln
  // of 0 below gives nothing.
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string expr;
    // Empty means the primitive gives no result. A 0 is a success: for "<", "neq" and "finite" it
    // is the unit value, for the "bool-" forms it is false. So "<" on (2, 1) expects nothing,
    // while "bool-<" on the same pair expects 0.
    std::optional<double> expected;
  };
  // Arithmetic refuses an infinite operand even where IEEE rules give a finite answer, as in 1 /
  // inf; max, min and the comparisons accept it. Overflow is refused but underflow is not:
  // exp(709) is about 8.2e307 and fits, exp(710) exceeds kMax, and exp(-1000) is 0. The remainder
  // takes the sign of the dividend, so -7 % 2 is -1.
  const std::vector<Case> cases = {
      {call("/", 1, 0), std::nullopt},
      {call("%", 1, 0), std::nullopt},
      {call("%", -7, 2), -1},
      {call("%", 7, -2), 1},
      {call("%", 5.5, 2), 1.5},
      {call("/", 1, kInf), std::nullopt},
      {call("%", 1, kInf), std::nullopt},
      {call("^", 1, kInf), std::nullopt},
      {call("+", kMax, kMax), std::nullopt},
      {call("-", 5, 7), -2},
      {call("*", 1.5, 4), 6},
      {call("max", kInf, 1), kInf},
      {call("min", kInf, 1), 1},
      {call("neg", kInf), std::nullopt},
      {call("abs", -kInf), std::nullopt},
      {call("abs", -2.5), 2.5},
      {call("neg", 3), -3},
      {call("ceil", kInf), std::nullopt},
      {call("floor", -kInf), std::nullopt},
      {call("finite", kInf), std::nullopt},
      {call("finite", kMax), 0},
      {call("sqrt", 0), std::nullopt},
      {call("sqrt", 4), 2},
      {call("ln", 1), 0},
      {call("ln", -1), std::nullopt},
      {call("ln", 0), std::nullopt},
      {call("ln", kInf), std::nullopt},
      {call("log2", 8), 3},
      {call("log10", tiny), std::log10(tiny)},
      {call("asin", 1), std::numbers::pi / 2},
      {call("asin", 1.5), std::nullopt},
      {call("acos", -1), std::numbers::pi},
      {call("acosh", 1), 0},
      {call("acosh", 0.5), std::nullopt},
      {call("atanh", 1), std::nullopt},
      {call("atanh", -1), std::nullopt},
      {call("atanh", 0.5), 0.5493061443340548},
      {call("exp", 709), std::exp(709.0)},
      {call("exp", 710), std::nullopt},
      {call("exp", -1000), 0},
      {call("sinh", 711), std::nullopt},
      {call("cosh", 711), std::nullopt},
      {call("tanh", 0), 0},
      {call("sin", 0), 0},
      {call("cos", 0), 1},
      {call("tan", 0), 0},
      {call("atan", 1), std::numbers::pi / 4},
      {call("asinh", 0), 0},
      {call("^", 0, -1), std::nullopt},
      {call("^", 0, 0), 1},
      {call("^", 2, 2000), std::nullopt},
      {call("^", -8, 1.0 / 3), std::nullopt},
      {call("neq", 1, 1), std::nullopt},
      {call("neq", 1, 2), 0},
      {call("bool-=", 1, 1), 1},
      {call("<", 1, 2), 0},
      {call("<", 2, 1), std::nullopt},
      {call("<=", 2, 2), 0},
      {call(">", 1, 2), std::nullopt},
      {call(">=", 2, 1), 0},
      {call("bool-<", 2, 1), 0},
      {call("bool-<=", 1, 1), 1},
      {call("bool->", 2, 1), 1},
      {call("bool->=", 1, 2), 0},
      {call("bool-<", -kInf, kInf), 1},
      {call("ceil", -0.5), 0},
      {call("ceil", 0.5), 1},
      {call("floor", -0.5), -1},
      {call("floor", 0.5), 0},
      {"(f64_of_fin_ops " + F(kInf) + ")", kInf},
      {"(f64_with_fin_f64_ops NaN)", std::nullopt},
      {"(f64_of_fin_ops (f64_with_fin_f64_ops -inf))", -kInf},
  };
  // The cases share one graph, so their order matters for zeros. The first row already stores 0.0,
  // and both zeros are one value that reads back as first stored, so ceil(-0.5) is expected to be
  // a positive 0.
  for (const Case& c : cases) {
    std::optional<double> got = eval(g, c.expr);
    // Fatal on purpose: past this line, a result implies an expectation, so *c.expected is never
    // read while empty.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.expr;
    if (got) {
      EXPECT_EQ(*got, *c.expected) << c.expr;
      // == holds between 0.0 and -0.0, so the sign of a zero needs its own check.
      if (*got == 0) {
        EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected)) << c.expr;
      }
    }
  }
}

TEST(FiniteFloatSort, TypeChecksExactSignaturesAndRegistersOnce) {
  EGraph g = registered();
  auto sum =
      g.run_program_text("(extract (+ (f64_with_fin_f64_ops 1.5) (f64_with_fin_f64_ops 2.0)))");
  ASSERT_TRUE(sum) << sum.error().display();
  EXPECT_EQ(sum->back().text, "(f64_with_fin_f64_ops 3.5)");
  // 1.0 alone is a plain f64. Nothing converts it to the finite-float sort implicitly, so the call
  // is rejected as a type error.
  auto wrong = g.run_program_text("(f64_of_fin_ops 1.0)");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, eqsat::Error::Kind::Type);
  // A second registration finds the sort and adds no second primitive.
  ASSERT_TRUE(register_f64_with_fin_ops_sort(g));
  EXPECT_TRUE(g.sort_by_name("F64WithFinF64Ops"));
  EXPECT_EQ(eval(g, call("+", 1, 2)), 3);
}

TEST(FiniteFloatSort, BothZerosAreOneValueReadingBackAsTheFirstStored) {
  EGraph g = registered();
  // The negative zero must be evaluated first: the stored representative is whichever zero came
  // first, and the sign checks below depend on it.
  auto minus = g.eval_expr(*eqsat::parse_expr("(f64_with_fin_f64_ops -0.0)"));
  auto plus = g.eval_expr(*eqsat::parse_expr("(f64_with_fin_f64_ops 0.0)"));
  ASSERT_TRUE(minus && plus);
  EXPECT_EQ(minus->bits, plus->bits);
  EXPECT_TRUE(std::signbit(std::bit_cast<double>(g.base_payload(plus->sort, plus->bits))));
  auto ext = g.extract_value(*plus);
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->dag.to_string(ext->root), "(f64_with_fin_f64_ops -0.0)");
}

TEST(FiniteFloatSort, FailingRegistrationsReportTheEngineText) {
  // The sort's value type is taken by another sort: the engine refuses the declaration.
  EGraph g = EGraph::extended();
  // Only the value type collides; the sort name is different. No value of this sort is created
  // here, so key and to_term are mere fillers.
  eqsat::BaseSortSpec other;
  other.name = "Other";
  other.value_type = "F64WithFinF64Ops";
  other.key = [](uint64_t v) { return v; };
  other.to_term = [](uint64_t, eqsat::TermDag& dag) { return dag.add_lit(int64_t{0}); };
  ASSERT_TRUE(g.add_base_sort(other));
  auto r = register_f64_with_fin_ops_sort(g);
  ASSERT_FALSE(r);
  // get_if yields null when the error holds another alternative, so the check below tests the kind
  // of error and also guards the dereference.
  auto* e = std::get_if<ConversionError::EgglogError>(&r.error().value);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, "the value type F64WithFinF64Ops already has a sort");
  // Primitive registration where the sort's values have no sort: fails naming the type.
  EGraph bare;
  auto p = register_f64_with_fin_ops_primitives(bare);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().name, "F64WithFinF64Ops");
  EXPECT_EQ(p.error().display(), "no single sort holds values of type F64WithFinF64Ops");
}

TEST(FiniteFloatValue, EqualityOrderHashAndDebugForm) {
  F64WithFinF64Ops mz(-0.0), pz(0.0);
  EXPECT_EQ(mz, pz);
  // Equal values must hash alike, yet the two zeros have different bit patterns, so a hash of the
  // raw bits would break this.
  EXPECT_EQ(hash_value(mz), hash_value(pz));
  EXPECT_TRUE((mz <=> pz) == 0);
  EXPECT_LT(F64WithFinF64Ops(-kInf), F64WithFinF64Ops(-kMax));
  EXPECT_GT(F64WithFinF64Ops(kInf), F64WithFinF64Ops(kMax));
  auto debug = [](double x) {
    std::string out;
    bq::support::StringSink sink(out);
    bq::support::DebugWriter w(sink);
    debug_fmt(w, F64WithFinF64Ops(x));
    return out;
  };
  EXPECT_EQ(debug(1), "F64WithFinF64Ops(1.0)");
  EXPECT_EQ(debug(1e-5), "F64WithFinF64Ops(1e-5)");
  EXPECT_EQ(debug(1.5), "F64WithFinF64Ops(1.5)");
  EXPECT_EQ(debug(-kInf), "F64WithFinF64Ops(-inf)");
  EXPECT_EQ(assert_rule_float_not_nan(kInf), F64WithFinF64Ops(kInf));
  // Equality ignores the sign of zero, but the wrapper keeps it: value() still returns -0.0.
  EXPECT_TRUE(std::signbit(assert_rule_float_not_nan(-0.0).value()));
  try {
    assert_rule_float_not_nan(std::nan(""));
    // Reached only if NaN was accepted without an exception.
    FAIL();
  } catch (const bq::support::InternalError& e) {
    EXPECT_STREQ(e.what(), "float literal in a rule must not be NaN");
  }
}

TEST(FiniteFloatTerms, BuildersAndTheReader) {
  EGraph g = registered();
  // Each value makes the full trip: built as an expression, evaluated, extracted as a term and
  // decoded. The final comparison uses ==, so for -0.0 either zero passes.
  for (double x : {2.5, kInf, -kInf, -0.0}) {
    auto v = g.eval_expr(f64_with_fin_ops_value_expr(F64WithFinF64Ops(x)));
    ASSERT_TRUE(v);
    auto ext = g.extract_value(*v);
    ASSERT_TRUE(ext);
    auto back = decode_f64_with_fin_ops_term(ext->dag, ext->root);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value(), x);
  }
  // The call builder wraps an arbitrary f64 expression, here a conversion of the integer 3, while
  // the float builder further down wraps a literal.
  EXPECT_EQ(eval(g, eqsat::to_string(
                        f64_with_fin_ops_call_expr(eqsat::call("to-f64", {eqsat::int_lit(3)})))),
            3);
  EXPECT_EQ(eval(g, eqsat::to_string(f64_with_fin_ops_float_expr(0.25))), 0.25);

  eqsat::TermDag dag;
  // Gives "expected | actual" for an UnexpectedTerm, and "?" for a success or another kind of
  // error, so a mismatch shows up in the compared text.
  auto unexpected = [&](eqsat::TermId id) {
    auto r = decode_f64_with_fin_ops_term(dag, id);
    EXPECT_FALSE(r);
    auto* e = r ? nullptr : std::get_if<ConversionError::UnexpectedTerm>(&r.error().value);
    return e ? e->expected + " | " + e->actual : std::string("?");
  };
  // A bare float literal decodes too, without its constructor. An integer does not, neither bare
  // nor wrapped: there is no coercion from 1 to 1.0.
  EXPECT_EQ(decode_f64_with_fin_ops_term(dag, dag.add_lit(2.5))->value(), 2.5);
  double nan = std::nan("");
  EXPECT_EQ(unexpected(dag.add_lit(nan)), "a number | NaN");
  EXPECT_EQ(unexpected(dag.add_app("f64_with_fin_f64_ops", {dag.add_lit(nan)})), "a number | NaN");
  EXPECT_EQ(unexpected(dag.add_app("f64_with_fin_f64_ops", {dag.add_lit(int64_t{1})})),
            "float literal | 1");
  EXPECT_EQ(unexpected(dag.add_app("f64_with_fin_f64_ops", {dag.add_lit(1.0), dag.add_lit(2.0)})),
            "F64WithFinF64Ops value | (f64_with_fin_f64_ops 1.0 2.0)");
  EXPECT_EQ(unexpected(dag.add_lit(int64_t{3})), "F64WithFinF64Ops value | 3");
}

}  // namespace
