// The views of static arrays, total dictionaries and streams: what each accepts, the texts of
// its refusals, and the dimension and key checks.
#include <gtest/gtest.h>

#include "ast/debug/debug_forms.h"
#include "latex_trees.h"
#include "typed_trees.h"
#include "view_testing.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/typing_env.h"
#include "typing/views/stream_view.h"
#include "typing/views/tensor_views.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using namespace testing;

TypingEnv container_env() {
  TypingEnv env;
  env.declare(sym("N"), natural());
  env.declare(sym("a"), tensor({dim(range_of("N"))}, real()));
  env.declare(sym("m"), tensor({dim(range_of("N")), dim(range_of("N"))}, integer()));
  env.declare(sym("d"), tensor({dim(range_of("N"))}, dyn(ScalarKind::Float)));
  env.declare(sym("g"), total_dict(range_of("N"), real()));
  env.declare(sym("h"), total_dict(range_of("N"), dyn(ScalarKind::Float)));
  env.declare(sym("b"), total_dict(range_nat(int_lit(2)), real()));
  env.declare(sym("s"), stream(real()));
  env.declare(sym("r"), real());
  return env;
}

std::string mismatch(const char* actual, const char* expected, const char* name) {
  return std::string("Could not match actual type `") + actual + "` with expected `" + expected +
         "` on an expression `" + name + "`";
}

TEST(ContainerViewsTest, StaticTensorsAreArraysWithoutDecisionVariables) {
  TypingEnv env = container_env();
  const char* expected = "Tensor without decision variable";
  const struct {
    const char* name;
    std::string outcome;
  } cases[] = {
      {"a", "ok: Array[N; float]"},
      {"m", "ok: Array[N, N; int]"},
      {"d", mismatch("Array[N; float!]", expected, "d")},
      {"N", mismatch("natural", expected, "N")},
      {"g", mismatch("TotalDict[N; float]", expected, "g")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(view_outcome(new_static_tensor_expression(env, var(c.name))), c.outcome) << c.name;

  // An inference failure passes through with the checker's frames.
  const auto unbound = new_static_tensor_expression(env, var("u"));
  ASSERT_NE(failure_of(unbound), nullptr);
  EXPECT_FALSE(failure_of(unbound)->call_stack.items.empty());
}

TEST(ContainerViewsTest, DimensionCheckNamesTheExpectedDimension) {
  TypingEnv env = container_env();
  const auto matrix = std::get<StaticTensorExpression>(new_static_tensor_expression(env, var("m")));
  EXPECT_EQ(matrix.ndim(), 2u);
  EXPECT_EQ(view_outcome(expect_static_tensor_ndim(matrix, 2)), "ok: Array[N, N; int]");
  EXPECT_EQ(view_outcome(expect_static_tensor_ndim(matrix, 3)),
            mismatch("Array[N, N; int]", "Tensor of dimension 3 without decision variable", "m"));
}

TEST(ContainerViewsTest, StaticTotalDictionariesAndTheirKeys) {
  TypingEnv env = container_env();
  const char* expected = "A total dictionary without decision variables";
  EXPECT_EQ(view_outcome(static_total_dict_check(env, var("g"))), "ok: TotalDict[N; float]");
  EXPECT_EQ(view_outcome(static_total_dict_check(env, var("h"))),
            mismatch("TotalDict[N; float!]", expected, "h"));
  EXPECT_EQ(view_outcome(static_total_dict_check(env, var("a"))),
            mismatch("Array[N; float]", expected, "a"));

  // Keys compare by equality with spans ignored, not by equivalence.
  const auto g = std::get<StaticTotalDictExpression>(static_total_dict_check(env, var("g")));
  EXPECT_EQ(view_outcome(expect_total_dict_key(g, range_nat(nat_var("N", at(9))))),
            "ok: TotalDict[N; float]");
  const auto b = std::get<StaticTotalDictExpression>(static_total_dict_check(env, var("b")));
  EXPECT_EQ(text(b.key_type()->inner), "2");
  EXPECT_EQ(view_outcome(expect_total_dict_key(b, binary())),
            mismatch("TotalDict[2; float]", "Matching dictionary placeholder", "b"));
  EXPECT_EQ(view_outcome(expect_total_dict_key(g, range_of("M"))),
            mismatch("TotalDict[N; float]", "Matching dictionary placeholder", "g"));
}

TEST(ContainerViewsTest, StreamViewKeepsItsToStreamNode) {
  TypingEnv env = container_env();
  const struct {
    const char* name;
    const char* type;
  } cases[] = {{"s", "Stream[float]"}, {"N", "Stream[natural]"}, {"a", "Stream[float]"}};
  for (const auto& c : cases) {
    const auto result = box_located_expr_with_name(env, var(c.name, line(3)));
    ASSERT_EQ(failure_of(result), nullptr) << c.name;
    const StreamExpression& stream = std::get<StreamExpression>(result);
    EXPECT_TRUE(stream.expr()->inner.is<Expr::ToStream>()) << c.name;
    EXPECT_EQ(stream.span(), line(3));
    EXPECT_EQ(text(stream.type()), c.type);
    EXPECT_EQ("Stream[" + text(stream.element_type()->inner) + "]", c.type);
  }
  const auto refused = box_located_expr_with_name(env, var("r"));
  ASSERT_NE(failure_of(refused), nullptr);
  EXPECT_EQ(diagnostics::type_error_message(*failure_of(refused)->error),
            "`iteration as a set` is not supported for type `float`");
}

TEST(ContainerViewsTest, DebugFormsWrapTheLocatedExpression) {
  TypingEnv env = container_env();
  const auto a = std::get<StaticTensorExpression>(new_static_tensor_expression(env, var("a")));
  const auto g = std::get<StaticTotalDictExpression>(static_total_dict_check(env, var("g")));
  const auto s = std::get<StreamExpression>(box_located_expr_with_name(env, var("s")));
  EXPECT_EQ(support::debug_string(a),
            "StaticTensorExpression(" + support::debug_string(a.expr()) + ")");
  EXPECT_EQ(support::debug_string(g),
            "StaticTotalDictExpression(" + support::debug_string(g.expr()) + ")");
  EXPECT_EQ(support::debug_string(s), "StreamExpression(" + support::debug_string(s.expr()) + ")");
}

}  // namespace
}  // namespace bq::typing
