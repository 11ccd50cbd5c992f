// Display names of bound variables: distinct per hint among the binders in scope.
#include <gtest/gtest.h>

#include <string>

#include "ast/printing/display.h"
#include "ast/printing/print_env.h"
#include "ast/printing/trees.h"

namespace bq::ast {
namespace {

using T = trees::Trees<LatexPhase>;
using trees::sym;

TEST(PrintEnv, FreshEnvironmentHasNoFramesOrNames) {
  const PrintEnv env = new_print_env();
  EXPECT_EQ(env.precedence, 0u);
  EXPECT_FALSE(print_env_innermost_frame(env).has_value());
  EXPECT_FALSE(print_env_bound_var_name(env, BoundVar{0, 0}).has_value());
}

TEST(PrintEnv, NestedBindersOfOneHintGetIncreasingSuffixes) {
  const auto pattern = T::pvar(0, "x");
  PrintEnv env = new_print_env();
  for (int level = 0; level < 3; ++level) env = print_env_push_binder(env, pattern->inner);
  EXPECT_EQ(print_env_bound_var_name(env, BoundVar{2, 0}), sym("x"));
  EXPECT_EQ(print_env_bound_var_name(env, BoundVar{1, 0}), sym("x1"));
  EXPECT_EQ(print_env_bound_var_name(env, BoundVar{0, 0}), sym("x2"));
  EXPECT_EQ(print_env_bound_var_entry(env, BoundVar{0, 0}), (BoundName{sym("x"), 2}));
  // Out of range: a binder index equal to the number of frames, an offset past the frame.
  EXPECT_FALSE(print_env_bound_var_entry(env, BoundVar{3, 0}).has_value());
  EXPECT_FALSE(print_env_bound_var_entry(env, BoundVar{0, 1}).has_value());
}

TEST(PrintEnv, CopiesDoNotChangeTheirOrigin) {
  const PrintEnv outer = print_env_push_binder(new_print_env(), T::pvar(0, "i")->inner);
  const PrintEnv inner = print_env_push_binder(outer, T::pvar(0, "i")->inner);
  const PrintEnv sibling = print_env_push_binder(outer, T::pvar(0, "i")->inner);
  EXPECT_EQ(print_env_bound_var_name(inner, BoundVar{0, 0}), sym("i1"));
  EXPECT_EQ(print_env_bound_var_name(sibling, BoundVar{0, 0}), sym("i1"));
  EXPECT_EQ(outer.frames.size(), 1u);
  EXPECT_EQ(*outer.names_in_use.find(sym("i")), 1u);
  const PrintEnv raised = print_env_with_precedence(inner, 7);
  EXPECT_EQ(raised.precedence, 7u);
  EXPECT_EQ(print_env_bound_var_name(raised, BoundVar{1, 0}), sym("i"));
}

TEST(PrintEnv, PatternsAndTheirFrames) {
  struct Case {
    PatternRef<LatexPhase> pattern;
    const char* text;
    std::size_t frame_size;
  };
  const Case cases[] = {
      {T::pvar(0, "i"), "i", 1},
      {T::pvar(0), "x", 1},
      {T::ptuple({T::pvar(0, "i"), T::pvar(1, "i")}), "(i, i1)", 2},
      {T::ptuple({T::pvar(0, "i"), T::ptuple({T::pvar(1, "j"), T::pvar(2, "k")})}), "(i, (j, k))",
       3},
      {T::ptuple({T::pvar(2, "k")}), "(k)", 3},  // positions 0 and 1 are named x and x1
      {T::pfree("y"), "y", 0},
      {T::ptuple({T::pfree("y"), T::pvar(0, "i")}), "(y, i)", 1},
      {T::ptuple({}), "()", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_pattern(c.pattern->inner), c.text);
    const PrintEnv env = print_env_push_binder(new_print_env(), c.pattern->inner);
    EXPECT_EQ(print_env_innermost_frame(env)->size(), c.frame_size) << c.text;
  }
  const PrintEnv gaps = print_env_push_binder(new_print_env(), T::ptuple({T::pvar(2, "k")})->inner);
  EXPECT_EQ(print_env_bound_var_name(gaps, BoundVar{0, 1}), sym("x1"));
}

TEST(PrintEnv, PatternNamesFollowTheNamesAlreadyInUse) {
  const PrintEnv outer = print_env_push_binder(new_print_env(), T::pvar(0, "i")->inner);
  std::string out;
  print_binder_pattern(T::ptuple({T::pvar(0, "i"), T::pvar(1, "j")})->inner, outer, out);
  EXPECT_EQ(out, "(i1, j)");
}

TEST(PrintEnv, FrameEntryNames) {
  EXPECT_EQ(frame_entry_name(sym("x"), 0), sym("x"));
  EXPECT_EQ(frame_entry_name(sym("x"), 2), sym("x2"));
  EXPECT_EQ(frame_entry_name(sym("x1"), 1), sym("x11"));
}

// A bound variable never shows as a name the text shows for a free variable or a category
// label, nor as a variable of an enclosing binder; texts without such a meeting are unchanged.
TEST(Display, BoundNamesAvoidTheFreeNamesOfTheText) {
  const auto x_at_bound = T::sub(T::fv("x"), {T::bv(0, 0)});
  struct Case {
    T::Ref expr;
    const char* text;
  };
  const Case cases[] = {
      // A round-tripped binder has no hint and is named x, like the item it indexes.
      {T::lam(T::pvar(0), T::cmp(ComparisonOp::Leq, x_at_bound, T::i(1))), "lambda x1: x[x1] <= 1"},
      {T::lam("i", T::cmp(ComparisonOp::Leq, T::sub(T::fv("x"), {T::bv(0, 0)}), T::fv("i"))),
       "lambda i1: x[i1] <= i"},
      // The free name anywhere in the text counts, and so does a free x1 the suffix would give.
      {T::bin(BinaryNumericOp::Add, T::fv("i"), T::app(T::lam("i", T::bv(0, 0)), T::fv("i1"))),
       "i + (lambda i2: i2)(i1)"},
      {T::map(T::lam("L", T::bv(0, 0)), T::labels("L")), "L.map(lambda L1: L1)"},
      {T::bin(BinaryNumericOp::Add, T::label_count("n"), T::app(T::lam("n", T::bv(0, 0)), T::i(1))),
       "n.count() + (lambda n1: n1)(1)"},
      // Nested binders count on from the raised suffix.
      {T::lam("x", T::lam("x", T::bin(BinaryNumericOp::Add, T::bv(1, 0), T::fv("x")))),
       "lambda x1: lambda x2: x1 + x"},
      // A hint that ends in digits does not take the name of an enclosing variable.
      {T::lam("x",
              T::lam("x", T::lam("x1", T::bin(BinaryNumericOp::Add, T::bv(1, 0), T::bv(0, 0))))),
       "lambda x: lambda x1: lambda x11: x1 + x11"},
      // No meeting: the text is unchanged.
      {T::lam("i", T::sub(T::fv("x"), {T::bv(0, 0)})), "lambda i: x[i]"},
      {T::lam("x", T::lam("x", T::bv(1, 0))), "lambda x: lambda x1: x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_expr(c.expr->inner), c.text);
    EXPECT_EQ(display_expr_prefix(c.expr->inner, 1000), c.text);
  }
}

TEST(Display, BoundVariablesAndLists) {
  EXPECT_EQ(display_bound_var(BoundVar{2, 5}), "bvar(2)");
  EXPECT_EQ(display_tuple({}), "");
  EXPECT_EQ(display_tuple({"a"}), "a");
  EXPECT_EQ(display_tuple({"a", "", "c"}), "a, , c");
}

TEST(Display, ABodyShownOnItsOwnHasDanglingVariables) {
  const auto body = T::bin(BinaryNumericOp::Add, T::bv(0, 0), T::bv(1, 0));
  const auto lambda = T::lam("x", body);
  EXPECT_EQ(display_expr(lambda->inner), "lambda x: x + __dangling_1");
  EXPECT_EQ(display_expr(body->inner), "__dangling_0 + __dangling_1");
}

TEST(Display, DictionaryEntriesOnTheirOwn) {
  const auto entries = T::dict({{T::s("a"), T::lam("i", T::bv(0, 0))}, {T::fv("k"), T::i(-1)}});
  EXPECT_EQ(display_dict_entries(entries->inner.get_if<LatexExpr::Dict>()->entries),
            "{\"a\": lambda i: i, k: -1}");
  EXPECT_EQ(display_dict_entries(DictEntries<LatexPhase>{}), "{}");
}

}  // namespace
}  // namespace bq::ast
