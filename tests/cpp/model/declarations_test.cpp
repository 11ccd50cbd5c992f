// Placeholders and decision variables: their declared types, texts and the errors of their
// declarations.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/namespace_graph.h"
#include "model_builders.h"

namespace bq::model {
namespace {

using namespace testing;
using ast::ScalarKind;

TEST(Declarations, DeclaredTypes) {
  Namespace ns;
  declare(ns, placeholder_args("N", ScalarKind::Natural));
  declare(ns, placeholder_args("M", ScalarKind::Natural));
  // N and M are declared first because the shape mentions them. A shape gives named dimensions in
  // the printed type, while J below gives only a count, and its two dimensions print as colons.
  PlaceholderArguments matrix = placeholder_args("A", ScalarKind::Integer);
  matrix.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var("N"), lt::var("M")};
  declare(ns, matrix);
  PlaceholderArguments rows = placeholder_args("J", ScalarKind::Float);
  rows.ndim = 2;
  rows.jagged = true;
  declare(ns, rows);
  PlaceholderArguments labels_free = placeholder_args("s", ScalarKind::Float);
  labels_free.jagged = true;  // no dimensions: the bare element type
  declare(ns, labels_free);
  DecisionVarArguments x = var_args("x", DecisionVarKind::BINARY);
  x.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N")});
  declare(ns, x);
  declare(ns, var_args("z", DecisionVarKind::SEMI_CONTINUOUS));

  struct Case {
    std::string name;
    std::string type;
  };
  // Types of decision variables end in an exclamation mark, those of placeholders do not. The
  // semi-continuous z prints as float!, so the type text does not show the kind of variable.
  const Case cases[] = {
      {"N", "natural"}, {"A", "Array[N, M; int]"},  {"J", "JaggedArray[:, :; float]"},
      {"s", "float"},   {"x", "Array[N; binary!]"}, {"z", "float!"},
  };
  for (const Case& c : cases) EXPECT_EQ(declared_type_text(ns, c.name), c.type) << c.name;
}

TEST(Declarations, PlaceholderText) {
  Namespace ns;
  declare(ns, placeholder_args("N", ScalarKind::Natural));
  PlaceholderArguments scalar = placeholder_args("x", ScalarKind::Float);
  typing::TypingEnv env = ns.typing_env();
  EXPECT_EQ(placeholder_repr(*new_placeholder(env, scalar)),
            "Placeholder(name=\"x\", ndim=0, dtype=Scalar(Float), jagged=false, )");
  PlaceholderArguments matrix = placeholder_args("W", ScalarKind::Float);
  // No ndim is set here, yet the text says 2, the number of entries in the shape. The entry
  // without a value prints as a colon.
  matrix.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var("N"), std::nullopt};
  matrix.latex = "W_{\"i\"}";
  // The quotes inside the LaTeX text come out escaped. The latex field appears only here, as the
  // scalar above has none, and both texts end in a comma and a space before the parenthesis.
  EXPECT_EQ(placeholder_repr(*new_placeholder(env, matrix)),
            "Placeholder(name=\"W\", ndim=2, shape=[N, :], dtype=Scalar(Float), jagged=false, "
            "latex=\"W_{\\\"i\\\"}\", )");
}

TEST(Declarations, Errors) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Namespace ns;
  declare(ns, placeholder_args("N", ScalarKind::Natural));
  DecisionVarArguments infinite = var_args("y", DecisionVarKind::CONTINUOUS);
  infinite.lower_bound = lt::flt(kInf);
  DecisionVarArguments both = var_args("w", DecisionVarKind::CONTINUOUS);
  both.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N")});
  both.dict_keys = lt::var("N");
  // Keys clash with both shape and jagged, and the message names each array parameter that was
  // given.
  PlaceholderArguments mixed = placeholder_args("p", ScalarKind::Float);
  mixed.dict_keys = DictKeysArgument{lt::var("N")};
  mixed.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var("N")};
  mixed.jagged = true;
  // The count of 2 contradicts the single entry of the shape, so neither is taken over the other
  // and the declaration fails.
  PlaceholderArguments mismatch = placeholder_args("q", ScalarKind::Float);
  mismatch.ndim = 2;
  mismatch.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var("N")};

  struct Case {
    std::string what;
    std::optional<diagnostics::ModelError> error;
    std::string text;
  };
  // The declarations run while this table is built, from top to bottom and against the same
  // namespace. Each row therefore has to fail without changing what the later rows meet.
  Case cases[] = {
      {"name taken", try_declare(ns, var_args("N", DecisionVarKind::BINARY)),
       "E-MD0101: The name `N` is already used by a placeholder of type `natural`.\n\nPossible "
       "fix: choose a different name."},
      {"+inf lower bound", try_declare(ns, infinite),
       "E-MD0009: The lower bound of decision variable `y` is `+inf`, which is not a valid lower "
       "bound.\n\n`NaN` is never a valid bound. `+inf` is only valid as an upper bound and "
       "`-inf` is only valid as a lower bound.\n\nPossible fix: use a finite lower bound."},
      {"shape and keys", try_declare(ns, both),
       "E-MD0002: Conflicting decision variable parameters for `w`.\n\nCannot specify both "
       "`dict_keys` and `shape`."},
      {"dictionary and array parameters", try_declare(ns, mixed),
       "E-MD0001: Conflicting placeholder parameters for `p`.\n\nCannot specify both "
       "dict-related parameters (`dict_keys`) and array-related parameters (`shape`, "
       "`jagged`)."},
      {"ndim against shape", try_declare(ns, mismatch),
       "E-MD0000: Dimension mismatch: placeholder `q` is declared to be of dimension 2, but "
       "given inconsistent shape [N]"},
  };
  for (const Case& c : cases) {
    // Asserted rather than expected, because the next line dereferences the optional.
    ASSERT_TRUE(c.error.has_value()) << c.what;
    EXPECT_EQ(error_text(*c.error), c.text) << c.what;
  }
  EXPECT_FALSE(ns.contains(lt::name("y")));  // nothing registered on failure
}

TEST(Declarations, DeclaringThroughTheNamespace) {
  Namespace ns;
  // Declares and returns the finished placeholder in one call. The source line is kept with the
  // namespace's entry, where it is looked up below.
  auto n = namespace_infer_expr(ns, placeholder_args("N", ScalarKind::Natural), lt::line(2));
  ASSERT_TRUE(n);
  EXPECT_EQ(placeholder_repr(*n),
            "Placeholder(name=\"N\", ndim=0, dtype=Scalar(Natural), jagged=false, )");
  EXPECT_EQ(ns.placeholders().find(lt::name("N"))->src_span, lt::line(2));
  auto again = namespace_infer_expr(ns, placeholder_args("N", ScalarKind::Float), {});
  ASSERT_FALSE(again);
  // The first nine characters are the error code with its colon, enough to tell that the name was
  // taken.
  EXPECT_EQ(error_text(again.error()).substr(0, 9), "E-MD0101:");
  EXPECT_EQ(declared_type_text(ns, "N"), "natural");  // the first declaration stays
}

TEST(Declarations, BoundsOfTheWrongForm) {
  Namespace ns;
  declare(ns, placeholder_args("N", ScalarKind::Natural));
  // Declared so that the bounds below resolve to a decision variable and fail for that reason, not
  // for an unknown name.
  declare(ns, var_args("x", DecisionVarKind::CONTINUOUS));
  DecisionVarArguments scalar = var_args("y", DecisionVarKind::CONTINUOUS);
  scalar.upper_bound = lt::var("x");  // holds a decision variable
  DecisionVarArguments vector = var_args("z", DecisionVarKind::INTEGER);
  vector.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N")});
  // A variable with one dimension takes its bound as a function of one index. This one has the
  // right form, but its body returns x, a decision variable, so it is refused for what it returns.
  vector.lower_bound = lt::lam(lt::pvar(0, "i"), lt::var("x"));
  struct Case {
    DecisionVarArguments arguments;
    std::string message_start;
  };
  const Case cases[] = {
      {scalar,
       "E-TE0004: Could not match actual type `float!` with expected `A scalar value or array of "
       "dimension 0 containing no decision variables`"},
      {vector,
       "E-TE0004: Could not match actual type `float!` with expected `A function/closure taking 1 "
       "arguments and returning a scalar, not including decision variables`"},
  };
  for (const Case& c : cases) {
    auto error = try_declare(ns, c.arguments);
    ASSERT_TRUE(error.has_value()) << c.message_start;
    // Compares as many characters as the row gives, so whatever follows the stated mismatch is
    // left open.
    EXPECT_EQ(error_text(*error).substr(0, c.message_start.size()), c.message_start);
    EXPECT_TRUE(error->call_stack.items.empty());
  }

  // The accepted counterpart: the same form of bound, but its body is the placeholder N. The lower
  // bound is not set here and reads as 0, while the upper one keeps its lambda.
  DecisionVarArguments bounded = var_args("w", DecisionVarKind::INTEGER);
  bounded.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N")});
  bounded.upper_bound = lt::lam(lt::pvar(0, "i"), lt::var("N"));
  typing::TypingEnv env = ns.typing_env();
  auto w = new_decision_var(env, bounded);
  // The streamed text is evaluated only when the assertion fails, so error() is not called on a
  // result that holds a value.
  ASSERT_TRUE(w) << error_text(w.error());
  EXPECT_EQ(decision_var_bound_text(w->lower_bound), "0");
  EXPECT_EQ(decision_var_bound_text(w->upper_bound), "lambda i: N");
}

TEST(Declarations, UnknownNameListsEveryKind) {
  Namespace ns;
  declare(ns, var_args("y", DecisionVarKind::BINARY));
  declare(ns, var_args("x", DecisionVarKind::BINARY));
  auto type = ns.type_of(lt::name("z"));
  ASSERT_FALSE(type);
  // The names are listed in sorted order, x before y although y was declared first. Kinds without
  // any names still appear, with empty brackets.
  EXPECT_EQ(error_text(type.error()),
            "E-MD0100: No placeholder, named expression, decision variable, or category label "
            "named `z` is defined.\n\nCurrently defined names:\n  - decision variables: [`x`, "
            "`y`]\n  - placeholders: []\n  - named expressions: []\n  - category labels: []");
}

TEST(DependencyOrderOfItems, CyclesAndDataTypes) {
  Namespace ns;
  declare(ns, placeholder_args("n", ScalarKind::Natural));
  PlaceholderArguments below = placeholder_args("P", ScalarKind::Natural);
  // The data type of P mentions n, which makes P depend on n just as a shape would. The expected
  // order puts n first, whereas plain byte order would put the capital P first.
  below.dtype = DtypeArgument{lt::var("n")};
  declare(ns, below);
  auto order = namespace_dependency_order(ns);
  ASSERT_TRUE(std::holds_alternative<std::vector<ItemRef>>(order));
  const auto& items = std::get<std::vector<ItemRef>>(order);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, lt::name("n"));
  EXPECT_EQ(items[1].name, lt::name("P"));
}

// Declarations only ever mention earlier items; records built against an environment of
// their own can still mention each other, and the order reports that cycle.
TEST(DependencyOrderOfItems, TwoPlaceholdersSizingEachOther) {
  // Knows both names as naturals from the start, so each shape resolves although the namespace
  // does not hold the other placeholder yet.
  typing::TypingEnv both;
  both.declare(lt::name("A"), typing::static_natural());
  both.declare(lt::name("B"), typing::static_natural());
  Namespace ns;
  for (auto [name, size] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
    PlaceholderArguments a = placeholder_args(name, ScalarKind::Natural);
    a.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var(size)};
    auto placeholder = new_placeholder(both, a);
    ASSERT_TRUE(placeholder);
    // Adds the finished record directly, without typing it against the names in ns. This is how A,
    // sized by B, gets in before B exists there.
    ASSERT_FALSE(ns.add_placeholder(std::move(*placeholder), {}).has_value());
  }
  auto order = namespace_dependency_order(ns);
  ASSERT_TRUE(std::holds_alternative<ItemCycle>(order));
  const auto& members = std::get<ItemCycle>(order).members;
  // Each member of the cycle is listed once; the name it starts from is not repeated at the end.
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, lt::name("A"));
  EXPECT_EQ(members[1].name, lt::name("B"));
}

}  // namespace
}  // namespace bq::model
