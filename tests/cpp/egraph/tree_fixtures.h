// Fixtures of the tests of the conversions between the expression tree and `BQExpr`
// (compiled once, tree_fixtures.cpp): a typing environment of a few model items, trees typed
// in it, typed nodes built by hand with the types a test wants, and texts of records without
// their nonces (which differ between runs).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../typing/latex_trees.h"
#include "term_fixtures.h"
#include "diagnostics/debug/error_debug_forms.h"
#include "egraph/conversion_env.h"
#include "egraph/record_debug.h"
#include "egraph/records.h"
#include "egraph/var_pattern.h"
#include "support/debug_writer.h"
#include "typing/inference/typing_env.h"
#include "typing/type_terms.h"

namespace bq::egraph::testing {

namespace tt = typing::testing_latex;

// A, B, C: arrays of static floats of one, two and three axes; S: a stream of static naturals; n: a
// static natural; x: a dynamic float; v: an array of dynamic floats; f: a function of floats.
typing::TypingEnv tree_env();
// The tree typed in tree_env(); the test fails when it does not type.
typing::ExprRef typed(const tt::LRef& tree);
// A typed node with the given type and the empty LaTeX metadata.
ast::TypedExt typed_ext(typing::Type type);

// The debug text with every nonce written as `_`.
std::string without_nonces(std::string debug_text);
template <class T>
std::string shape_of(const T& value) {
  return without_nonces(support::debug_string(value));
}

// An instance of the detection universe driven by program text, for the rule programs' tests.
class TextInstance {
 public:
  TextInstance();
  eqsat::EGraph& engine() { return g_; }
  // Runs the program; the test fails when the engine refuses it.
  void run(std::string_view program);
  // Whether every fact of the query holds now (a `check` of them).
  bool holds(std::string_view facts);
  // The text of the engine's error for the program, or "" when it runs.
  std::string error_of(std::string_view program);

 private:
  eqsat::EGraph g_;
};
// (Scalar (f64_with_fin_f64_ops x)) as text.
std::string scalar_text(double x);

// Stream nodes of trees; a map may carry LaTeX metadata.
tt::LRef map_of(tt::LRef f, tt::LRef a, ast::LaTeXMetadata meta = {});
tt::LRef filter_of(tt::LRef p, tt::LRef a);
tt::LRef flat_map_of(tt::LRef f, tt::LRef a);

// Expected records (plain extension).
Condition<P> belong(PE element, PE set);
Condition<P> let_cond(PE lhs, PE rhs);
Condition<P> such_that(PE condition);
PE prim(MathPrimOp op, std::vector<PE> args);
Comprehension<P> comprehension(PE term, std::vector<Condition<P>> conditions);

// Equal but for nonces; the failure message shows both without nonces.
template <class T>
::testing::AssertionResult same_shape(const T& actual, const T& expected) {
  if (nonce_blind_equal(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << shape_of(actual) << "\n    expected\n"
                                       << shape_of(expected);
}

// Comprehensions have no debug form of their own: they show as the expression they make.
inline ::testing::AssertionResult same_shape(const Comprehension<P>& actual,
                                             const Comprehension<P>& expected) {
  return same_shape(PE{PE::SetComprehension{actual.term, actual.conditions}},
                    PE{PE::SetComprehension{expected.term, expected.conditions}});
}

}  // namespace bq::egraph::testing
