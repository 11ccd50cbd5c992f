// Inference through the entry points: the types of literals, names, collections, ranges,
// lambdas and applications, and the messages and frames of failures.
#include <gtest/gtest.h>

#include "latex_trees.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using ast::ScalarKind;

// Sends surface expressions through infer_type and compares the printed type on success, or the
// message, error record and frames on failure. Two tables cover the broad range of expressions
// with a new environment per row, so no row depends on another. The remaining tests look at what a
// printed type can't show: the order of frames, the names given to opened parameters, the state of
// the environment afterwards and the shape of the typed tree. Where names must be known
// beforehand, env_with declares them, taking its list by value so that the types can be moved out.
TypingEnv env_with(std::vector<std::pair<std::string, Type>> names) {
  TypingEnv env;
  for (auto& [n, type] : names) env.declare(name(n), std::move(type));
  return env;
}

// `what` only labels a failing row, while `type` must equal the printed type in full.
struct InferCase {
  const char* what;
  LRef expr;
  const char* type;
};

// Literals get a narrow type: 0 and 1 are binary, 2 is natural, -1 is int. Lists and dicts join
// theirs, so [1, 2, 3] joins binary with natural to natural, and {1: 2.0, 5: 1} gets natural keys
// and float values. A tuple joins nothing and keeps binary and natural apart.
TEST(InferTypeTest, TypesOfLiteralsCollectionsAndRanges) {
  // In bvar the first number counts lambdas outwards and the second picks a slot of the pattern:
  // under x and y, bvar(0) is y and bvar(1) is x, while bvar(0, 1) is b in (a, b). For ranges, a
  // negative bound gives int, but the step -1 in range(10, 0, -1) leaves natural.
  const InferCase cases[] = {
      {"0", lit(0), "binary"},
      {"1", lit(1), "binary"},
      {"2", lit(2), "natural"},
      {"-1", lit(-1), "int"},
      {"1.0", flt(1.0), "float"},
      {"\"a\"", str("a"), "Literal[\"a\"]"},
      {"[1, 2, 3]", list({lit(1), lit(2), lit(3)}), "Array[3; natural]"},
      {"[[1], [2]]", list({list({lit(1)}), list({lit(2)})}), "Array[2, 1; natural]"},
      {"[1, 2.5]", list({lit(1), flt(2.5)}), "Array[2; float]"},
      {"[(1, 2)]", list({tuple({lit(1), lit(2)})}), "Array[1; Tuple[binary, natural]]"},
      {"()", tuple({}), "Tuple[]"},
      {"{1: 2.0, 5: 1}", dict({{lit(1), flt(2.0)}, {lit(5), lit(1)}}),
       "PartialDict[natural; float]"},
      {"range(10, 0, -1)", range_step(lit(10), lit(0), lit(-1)), "Stream[natural]"},
      {"range(-1, 5)", range_from(lit(-1), lit(5)), "Stream[int]"},
      {"range(4)", range_to(lit(4)), "Stream[natural]"},
      {"range(-4)", range_to(lit(-4)), "Stream[int]"},
      {"(lambda x: x)(3)", app(lam(pvar(0, "x"), bvar(0)), lit(3)), "natural"},
      {"(lambda x: lambda y: y)(2)(-1)",
       app(app(lam(pvar(0, "x"), lam(pvar(0, "y"), bvar(0))), lit(2)), lit(-1)), "int"},
      {"(lambda x: lambda y: x)(2)(-1)",
       app(app(lam(pvar(0, "x"), lam(pvar(0, "y"), bvar(1))), lit(2)), lit(-1)), "natural"},
      {"(lambda (a, b): b)((1, 2.5))",
       app(lam(ptuple({pvar(0, "a"), pvar(1, "b")}), bvar(0, 1)), tuple({lit(1), flt(2.5)})),
       "float"},
      {"lambda x: float: x", lam(pvar(0, "x"), bvar(0), lt(lfloat())), "float -> float"},
      {"2 : float", sig(lit(2), lt(lfloat())), "float"},
  };
  for (const InferCase& c : cases) {
    TypingEnv env;
    EXPECT_EQ(type_of(infer_type(env, c.expr)), c.type) << c.what;
  }
}

TEST(InferTypeTest, NamesAndCategoryLabels) {
  // The dynamic stage is what prints as the `!` in `float!`.
  TypingEnv env = env_with({{"x", scalar(ast::Stage::Dynamic, ScalarKind::Float)}});
  env.declare_category_label(name("Color"));
  EXPECT_EQ(type_of(infer_type(env, var("x"))), "float!");
  EXPECT_EQ(type_of(infer_type(env, e(L::IterCategoryLabels{name("Color"), {}}))),
            "Stream[CategoryLabel(\"Color\")]");
  EXPECT_EQ(type_of(infer_type(env, e(L::CategoryLabelCount{name("Color"), {}}))), "natural");
  // Size was never declared as a label, and it is reported with the same text as an unbound
  // variable.
  EXPECT_EQ(message_of(infer_type(env, e(L::CategoryLabelCount{name("Size"), {}}))),
            "Unbound variable `Size`.\n\nPossible fix: define it in the problem before using it.");
}

// Texts are compared whole, so the way operands are quoted counts too: a range with one bound
// shows `1.5`, one with two bounds shows the tuple `(0, 2.5)`. The bare `lambda x: x` fails
// because neither an annotation nor an argument gives x a type; the same lambda applied to 3 or
// annotated with float can be typed.
TEST(InferTypeTest, FailuresHaveCatalogueTexts) {
  const struct {
    const char* what;
    LRef expr;
    const char* message;
  } cases[] = {
      {"[1, \"a\"]", list({lit(1), str("a")}),
       "Elements of the list `1, \"a\"` have incompatible types `binary, Literal[\"a\"]`; all "
       "elements must share a common type"},
      {"3 applied to 1", app(lit(3), lit(1)),
       "Expected a function, but got an expression of type `natural` applied to argument(s) of "
       "type `binary`.\n\nPossible fix: pass a function (e.g. a lambda), or remove the extra "
       "argument(s)."},
      {"a list applied", app(list({lit(1)}), lit(2)),
       "Expected a function, but got a list expression applied to argument(s) of type "
       "`natural`.\n\nPossible fix: pass a function (e.g. a lambda), or remove the extra "
       "argument(s)."},
      {"range(1.5)", range_to(flt(1.5)),
       "Could not match actual type `stream containing float` with expected `stream of naturals "
       "or integers` on an expression `1.5`"},
      {"range(0, 2.5)", range_from(lit(0), flt(2.5)),
       "Could not match actual type `stream containing (binary, float)` with expected `stream of "
       "naturals or integers` on an expression `(0, 2.5)`"},
      {"[]", list({}),
       "Could not infer the element type of an empty list.\n\nPossible fix: annotate the expected "
       "type or use a non-empty list."},
      {"{}", dict({}),
       "Could not infer the key/value types of an empty dict.\n\nPossible fix: annotate the "
       "expected type or use a non-empty dict."},
      {"{1: 1, \"a\": 2}", dict({{lit(1), lit(1)}, {str("a"), lit(2)}}),
       "Entries of the dict `{1: 1, \"a\": 2}` have incompatible types `(binary, binary), "
       "(Literal[\"a\"], natural)`.\n\nAll keys and all values must share common types."},
      {"lambda x: x", lam(pvar(0, "x"), bvar(0)),
       "Could not infer the type of `lambda x: x`.\n\nPossible fix: use it in a context that "
       "determines its type (for example, apply the function to a concrete set or domain)."},
      {"(lambda x: float: x)(\"a\")", app(lam(pvar(0, "x"), bvar(0), lt(lfloat())), str("a")),
       "Could not match actual type `Literal[\"a\"]` with expected `float`"},
      {"(lambda (a, b): a)([1.0, 2.0, 3.0])",
       app(lam(ptuple({pvar(0, "a"), pvar(1, "b")}), bvar(0)), list({flt(1), flt(2), flt(3)})),
       "`2-ary pattern-match` is not supported for type `Array[3; float]`"},
      {"a dangling bound variable", bvar(0),
       "Internal error: dangling bound variable `bvar(0)` remains in the expression during type "
       "checking."},
  };
  for (const auto& c : cases) {
    TypingEnv env;
    EXPECT_EQ(message_of(infer_type(env, c.expr)), c.message) << c.what;
  }
}

TEST(InferTypeTest, UnboundNameCarriesTwoInferFramesAndNoLocation) {
  TypingEnv env;
  const auto result = infer_type(env, var("x", line(3)));
  const TypingError* error = failure_of(result);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(diagnostics::type_error_message(*error->error),
            "Unbound variable `x`.\n\nPossible fix: define it in the problem before using it.");
  EXPECT_TRUE(
      std::get<diagnostics::TypeErrorMessage::UnboundVariable>(error->error->value).loc.is_none());
  // The same text is expected twice; comparing the whole vector fixes the number of frames as well
  // as their order.
  EXPECT_EQ(frames_of(*error), (std::vector<std::string>{"inferring the type of expression `x`",
                                                         "inferring the type of expression `x`"}));
}

TEST(InferTypeTest, FailureInsideLambdaShowsOpenedBodyAndArguments) {
  TypingEnv env;
  // (lambda i: i(2))(3): the body applies a natural.
  const auto result = infer_type(env, app(lam(pvar(0, "i"), app(bvar(0), lit(2))), lit(3)));
  const TypingError* error = failure_of(result);
  ASSERT_NE(error, nullptr);
  const auto frames = frames_of(*error);
  // A lower bound leaves room for further frames, and stopping here keeps back() from being called
  // on an empty vector.
  ASSERT_GE(frames.size(), 4u);
  // The innermost frames show the parameter under its fresh name i_<n>.
  bool shows_fresh_name = false;
  for (const std::string& f : frames) {
    // The leading backtick ties the match to the start of a quoted expression, as in an opened
    // body `i_<n>(2)`.
    if (f.find("`i_") != std::string::npos) shows_fresh_name = true;
    EXPECT_EQ(f.find("__dangling"), std::string::npos) << f;
  }
  EXPECT_TRUE(shows_fresh_name);
  // The last frame is the outermost. It lies outside the lambda, so the parameter still has its
  // written name i.
  EXPECT_EQ(frames.back(), "inferring the type of expression `(lambda i: i(2))(3)`");
}

TEST(InferTypeTest, SupertypeOfDeclaredFunctions) {
  // The domain is int and the argument 1 is binary, so the first call passes only if a narrower
  // type is accepted; its result is the declared codomain. 1.5 is a float and is refused.
  TypingEnv env =
      env_with({{"f", make_arrow_type(unlocated(scalar(ast::Stage::Static, ScalarKind::Integer)),
                                      unlocated(static_natural()))}});
  EXPECT_EQ(type_of(infer_type(env, app(var("f"), lit(1)))), "natural");
  EXPECT_EQ(message_of(infer_type(env, app(var("f"), flt(1.5)))),
            "Could not match actual type `float` with expected `int`");
  // A function name that isn't applied is an error even though its type is declared; only the
  // number of its code is compared.
  const auto unapplied = infer_type(env, var("f"));
  ASSERT_NE(failure_of(unapplied), nullptr);
  EXPECT_EQ(diagnostics::typing_error_code(*failure_of(unapplied)->error).number, 23u);
}

TEST(InferTypeTest, EnvironmentKeepsItsEntriesOnEveryPath) {
  TypingEnv env = env_with({{"x", static_natural()}});
  // Taken before any inference, as the state that both runs must leave behind.
  const auto before = env.types;
  // The parameter x shares its name with the declared x, and bvar(1) reaches it from inside the
  // lambda over y, so a mix-up of the two could disturb the declared entry.
  const LRef good = app(lam(pvar(0, "x"), app(lam(pvar(0, "y"), bvar(1)), lit(1))), lit(2));
  // The failure arises in the body, where the first component, a binary, is applied to 1 while
  // both pattern variables are in scope.
  const LRef bad =
      app(lam(ptuple({pvar(0), pvar(1)}), app(bvar(0), lit(1))), tuple({lit(1), lit(2)}));
  ASSERT_EQ(failure_of(infer_type(env, good)), nullptr);
  ASSERT_NE(failure_of(infer_type(env, bad)), nullptr);
  // Both runs share this environment, so an entry or open binder left by either the success or the
  // failure shows up here.
  EXPECT_TRUE(env.types == before);
  EXPECT_TRUE(env.open_binders.empty());
}

TEST(InferTypeTest, TypedLambdaIsClosedOverItsBinder) {
  TypingEnv env;
  const auto result = infer_type(env, app(lam(pvar(0, "x"), bvar(0)), lit(3)));
  // std::get throws if inference failed, so no separate check comes first.
  const ExprRef& typed = std::get<ExprRef>(result);
  const auto& application = *typed->inner.get_if<Expr::App>();
  const auto& lambda = *application.lhs->inner.get_if<Expr::Lam>();
  // Inference gives an opened parameter a fresh name, so finding a bound variable here shows that
  // the body was closed again.
  EXPECT_TRUE(lambda.body->inner.is<Expr::BVar>());
  EXPECT_EQ(ast::display_type(recorded_type(*lambda.body)), "natural");
  // The surface lambda had no annotation; the typed one carries a hint, natural, which is the type
  // of the argument 3.
  EXPECT_EQ(ast::display_type(lambda.type_hint.value()->inner), "natural");
}

}  // namespace
}  // namespace bq::typing
