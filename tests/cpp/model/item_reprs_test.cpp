// The Python representations of decision variables and named expressions, and which
// differences between two declarations make them different declarations.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ast/build.h"
#include "model/declaration_equality.h"
#include "model/item_reprs.h"
#include "model_builders.h"
#include "typing/inference/typing.h"

namespace bq::model {
namespace {

using namespace testing;
using ast::ScalarKind;

// A namespace with the natural placeholder N, under which the test items are checked.
struct Items {
  // Shared by the builders below, which read it but never add to it; N stays its only declared
  // item.
  Namespace ns;
  Items() { declare(ns, placeholder_args("N", ScalarKind::Natural)); }

  // Returns the checked variable without registering it, which lets a test build "x" repeatedly
  // with different arguments.
  DecisionVar var(const DecisionVarArguments& a) {
    typing::TypingEnv env = ns.typing_env();
    auto var = new_decision_var(env, a);
    // GoogleTest evaluates the streamed text only on failure, so error() is not called on a
    // successful result.
    EXPECT_TRUE(var.has_value()) << error_text(var.error());
    return *var;
  }
  Placeholder placeholder(const PlaceholderArguments& a) {
    typing::TypingEnv env = ns.typing_env();
    auto placeholder = new_placeholder(env, a);
    EXPECT_TRUE(placeholder.has_value()) << error_text(placeholder.error());
    return *placeholder;
  }
  // Wraps the typed definition in a NamedExpr with nothing else set; callers add LaTeX,
  // description or the saving flag themselves.
  NamedExpr named(const std::string& name, const typing::LatexExprRef& definition) {
    typing::TypingEnv env = ns.typing_env();
    auto typed = typing::infer_type(env, definition);
    // The other outcome of infer_type is a failure to type the definition.
    EXPECT_TRUE(std::holds_alternative<typing::ExprRef>(typed));
    return NamedExpr{lt::name(name), std::get<typing::ExprRef>(typed)};
  }
};

// The sum is not typed yet; named does that under the namespace that knows N.
typing::LatexExprRef add(typing::LatexExprRef a, typing::LatexExprRef b) {
  return lt::e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add),
                                                     std::move(a), std::move(b)));
}

// Covers the three forms of a variable: scalar, shaped and keyed. Only the shaped one has LaTeX
// and a description, so the other two show that unset texts are left out.
TEST(ItemReprs, DecisionVariables) {
  Items items;
  DecisionVarArguments vector = var_args("y", DecisionVarKind::INTEGER);
  vector.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N"), lt::lit(3)});
  // A symbolic upper bound replaces the default 1 and is printed as written, "upper_bound=N".
  vector.upper_bound = lt::var("N");
  vector.latex = "y_{\"i\"}";
  // Holds a real line break, which must appear as a backslash and an n in the result.
  vector.description = "line\nbreak";
  DecisionVarArguments keyed = var_args("z", DecisionVarKind::SEMI_CONTINUOUS);
  // With keys given, "keys=N" is expected where the other cases print "shape=".
  keyed.dict_keys = lt::var("N");
  struct Case {
    DecisionVarArguments arguments;
    std::string text;
  };
  // The texts are compared exactly, including the empty "shape=" of a scalar and the comma and
  // space before the closing parenthesis.
  const Case cases[] = {
      {var_args("x", DecisionVarKind::BINARY),
       "DecisionVariable(name=\"x\", kind=BINARY, shape=, lower_bound=0, upper_bound=1, )"},
      {vector,
       "DecisionVariable(name=\"y\", kind=INTEGER, shape=N, 3, lower_bound=0, upper_bound=N, "
       "latex=\"y_{\\\"i\\\"}\", description=\"line\\nbreak\", )"},
      {keyed,
       "DecisionVariable(name=\"z\", kind=SEMI_CONTINUOUS, keys=N, lower_bound=0, "
       "upper_bound=1, )"},
  };
  for (const Case& c : cases) EXPECT_EQ(decision_var_repr(items.var(c.arguments)), c.text);
}

TEST(ItemReprs, NamedExpressions) {
  Items items;
  NamedExpr plain = items.named("n", add(lt::var("N"), lt::lit(1)));
  EXPECT_EQ(named_expr_repr(plain), "NamedExpr(name=\"n\", definition=N + 1)");
  // A copy, so the first representation and the second describe the same typed definition.
  NamedExpr full = plain;
  full.custom_latex = "\\nu";
  full.description = "a \"count\"";
  full.save_in_ommx = true;
  // The flag prints as lowercase "true", and there is no comma before the closing parenthesis,
  // unlike for decision variables.
  EXPECT_EQ(named_expr_repr(full),
            "NamedExpr(name=\"n\", definition=N + 1, latex=\"\\\\nu\", description=\"a "
            "\\\"count\\\"\", save_in_ommx=true)");
}

// Checks both directions: changes that leave a declaration the same and changes that make it
// another one. The first kind covers documentation and source lines, the second whatever affects
// the item's type or values.
TEST(DeclarationEquality, OnlyWhatIsDeclaredCounts) {
  Items items;
  const DecisionVarArguments x = var_args("x", DecisionVarKind::BINARY);
  DecisionVarArguments documented = x;
  documented.description = "d";
  documented.latex = "\\xi";
  DecisionVarArguments integer = x;
  // Bounds remain 0 and 1, so a comparison that looked only at the range would miss the change.
  integer.kind = DecisionVarKind::INTEGER;
  DecisionVarArguments lower = x;
  lower.lower_bound = lt::lit(-1);
  DecisionVarArguments shaped = x;
  shaped.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N")}, lt::line(7));
  DecisionVarArguments shaped_elsewhere = shaped;
  shaped_elsewhere.shape =
      ast::located(std::vector<typing::LatexExprRef>{lt::var("N", lt::line(9))}, lt::line(9));
  DecisionVarArguments keyed = x;
  keyed.dict_keys = lt::var("N");
  const DecisionVar base = items.var(x);
  EXPECT_TRUE(same_declaration(base, items.var(documented)));
  EXPECT_FALSE(same_declaration(base, items.var(integer)));
  EXPECT_FALSE(same_declaration(base, items.var(lower)));
  // An array of length N and a dictionary keyed by N are different declarations even though both
  // are built from the same expression.
  EXPECT_FALSE(same_declaration(items.var(shaped), items.var(keyed)));
  EXPECT_TRUE(same_declaration(items.var(shaped), items.var(shaped_elsewhere)));

  const PlaceholderArguments w = placeholder_args("W", ScalarKind::Float);
  // Every call starts from the unchanged w, so the order of the calls does not matter.
  auto with = [&](auto change) {
    PlaceholderArguments a = w;
    change(a);
    return items.placeholder(a);
  };
  // Compared with all the placeholders below; its dimension is given as a number, with no shape.
  const Placeholder two = with([](PlaceholderArguments& a) { a.ndim = 2; });
  EXPECT_TRUE(same_declaration(two, with([](PlaceholderArguments& a) {
                                 a.ndim = 2;
                                 a.description = "d";
                                 a.latex = "w";
                               })));
  // Where a case repeats ndim = 2, the other field it sets is what must be noticed: jaggedness or
  // the element type.
  const Placeholder different[] = {
      with([](PlaceholderArguments& a) { a.ndim = 3; }),
      with([](PlaceholderArguments& a) {
        a.ndim = 2;
        a.jagged = true;
      }),
      with([](PlaceholderArguments& a) {
        // Two axes again, but the first has the stated length N and the second is open, which a
        // bare ndim does not say.
        a.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var("N"), std::nullopt};
      }),
      with([](PlaceholderArguments& a) {
        a.ndim = 2;
        a.dtype = DtypeArgument{DtypeArgument::DataType{ScalarKind::Integer}};
      }),
      with([](PlaceholderArguments& a) { a.name = "V"; }),
  };
  for (const Placeholder& other : different) EXPECT_FALSE(same_declaration(two, other));

  NamedExpr n = items.named("n", add(lt::var("N"), lt::lit(1)));
  // Only the source line of N changes in the definition; the documentation and the saving flag are
  // set on top, and none of these count.
  NamedExpr documented_n = items.named("n", add(lt::var("N", lt::line(3)), lt::lit(1)));
  documented_n.description = "d";
  documented_n.save_in_ommx = true;
  EXPECT_TRUE(same_declaration(n, documented_n));
  // A changed literal in the definition is enough to make the expressions differ.
  EXPECT_FALSE(same_declaration(n, items.named("n", add(lt::var("N"), lt::lit(2)))));
}

}  // namespace
}  // namespace bq::model
