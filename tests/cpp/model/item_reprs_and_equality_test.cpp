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
  // Every item is checked against this namespace, so N resolves in shapes, bounds, keys and
  // definitions.
  Namespace ns;
  Items() { declare(ns, placeholder_args("N", ScalarKind::Natural)); }

  // Checks the arguments in a fresh typing environment but does not register the result in ns.
  // Several variants of the variable "x" can therefore be built from one Items without clashing.
  DecisionVar var(const DecisionVarArguments& a) {
    typing::TypingEnv env = ns.typing_env();
    auto var = new_decision_var(env, a);
    // The streamed error is evaluated only when the check fails, so a successful result is never
    // asked for its error.
    EXPECT_TRUE(var.has_value()) << error_text(var.error());
    return *var;
  }
  // Like var, this leaves the namespace unchanged, so the placeholder "W" can be built many times
  // over.
  Placeholder placeholder(const PlaceholderArguments& a) {
    typing::TypingEnv env = ns.typing_env();
    auto placeholder = new_placeholder(env, a);
    EXPECT_TRUE(placeholder.has_value()) << error_text(placeholder.error());
    return *placeholder;
  }
  // Types the definition directly instead of going through a declaration. Documentation fields
  // keep their defaults, and the tests set them afterwards on the returned value.
  NamedExpr named(const std::string& name, const typing::LatexExprRef& definition) {
    typing::TypingEnv env = ns.typing_env();
    auto typed = typing::infer_type(env, definition);
    // infer_type returns a variant; holding an ExprRef means that typing succeeded.
    EXPECT_TRUE(std::holds_alternative<typing::ExprRef>(typed));
    return NamedExpr{lt::name(name), std::get<typing::ExprRef>(typed)};
  }
};

// Builds an untyped sum, which the tests use wherever a definition or constraint needs more than a
// single name.
typing::LatexExprRef add(typing::LatexExprRef a, typing::LatexExprRef b) {
  return lt::e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add),
                                                     std::move(a), std::move(b)));
}

TEST(ItemReprs, DecisionVariables) {
  Items items;
  DecisionVarArguments vector = var_args("y", DecisionVarKind::INTEGER);
  // Mixes a symbolic length with a literal one, so the representation has to print both: "N, 3".
  vector.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N"), lt::lit(3)});
  vector.upper_bound = lt::var("N");
  // The quotes here and the line break in the description must come out escaped, keeping the
  // representation on one line.
  vector.latex = "y_{\"i\"}";
  vector.description = "line\nbreak";
  DecisionVarArguments keyed = var_args("z", DecisionVarKind::SEMI_CONTINUOUS);
  // Keys take the place of a shape: the expected text has "keys=N" and no "shape=" part.
  keyed.dict_keys = lt::var("N");
  struct Case {
    DecisionVarArguments arguments;
    std::string text;
  };
  // A variable without a shape still prints an empty "shape=", and every field, the last one
  // included, is followed by a comma and a space. The bounds 0 and 1 come from var_args unless a
  // case replaces them, as y does with its upper bound N.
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

// Unlike decision variables, named expressions print no comma after the last field.
TEST(ItemReprs, NamedExpressions) {
  Items items;
  NamedExpr plain = items.named("n", add(lt::var("N"), lt::lit(1)));
  EXPECT_EQ(named_expr_repr(plain), "NamedExpr(name=\"n\", definition=N + 1)");
  // Starting from the plain item shows that the optional parts are appended and the name and
  // definition stay as they were.
  NamedExpr full = plain;
  full.custom_latex = "\\nu";
  full.description = "a \"count\"";
  full.save_in_ommx = true;
  // The single backslash of \nu is doubled in the output and the quotes around count gain a
  // backslash; the C++ literal escapes both once more.
  EXPECT_EQ(named_expr_repr(full),
            "NamedExpr(name=\"n\", definition=N + 1, latex=\"\\\\nu\", description=\"a "
            "\\\"count\\\"\", save_in_ommx=true)");
}

// Each variant starts from one base and changes chosen fields. Description, LaTeX and source
// locations must not matter, while kind, bounds, shape, keys, dimension, jaggedness and element
// type must.
TEST(DeclarationEquality, OnlyWhatIsDeclaredCounts) {
  Items items;
  const DecisionVarArguments x = var_args("x", DecisionVarKind::BINARY);
  DecisionVarArguments documented = x;
  documented.description = "d";
  documented.latex = "\\xi";
  // Keeps the bounds 0 and 1 of the binary variable, so the kind alone separates the two.
  DecisionVarArguments integer = x;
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
  // Both mention only N, once as an axis length and once as the key set, so comparing the
  // expressions without their role would wrongly call them equal.
  EXPECT_FALSE(same_declaration(items.var(shaped), items.var(keyed)));
  // Equality has to look through locations at every level, not just at the outermost one.
  EXPECT_TRUE(same_declaration(items.var(shaped), items.var(shaped_elsewhere)));

  const PlaceholderArguments w = placeholder_args("W", ScalarKind::Float);
  // Copies w anew on each call, so changes made for one placeholder never carry over to the next.
  auto with = [&](auto change) {
    PlaceholderArguments a = w;
    change(a);
    return items.placeholder(a);
  };
  // The reference for the placeholder comparisons: a float W of dimension 2.
  const Placeholder two = with([](PlaceholderArguments& a) { a.ndim = 2; });
  EXPECT_TRUE(same_declaration(two, with([](PlaceholderArguments& a) {
                                 a.ndim = 2;
                                 a.description = "d";
                                 a.latex = "w";
                               })));
  // The jagged and the integer entries repeat ndim = 2, so the dimension cannot be what tells them
  // from the reference.
  const Placeholder different[] = {
      with([](PlaceholderArguments& a) { a.ndim = 3; }),
      with([](PlaceholderArguments& a) {
        a.ndim = 2;
        a.jagged = true;
      }),
      with([](PlaceholderArguments& a) {
        // Also describes two axes, the second of open length, but through a shape. Stating the
        // length N makes it a different declaration from a bare dimension of 2.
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
  NamedExpr documented_n = items.named("n", add(lt::var("N", lt::line(3)), lt::lit(1)));
  documented_n.description = "d";
  // Whether the expression is saved is ignored in the comparison, just like its description.
  documented_n.save_in_ommx = true;
  EXPECT_TRUE(same_declaration(n, documented_n));
  // The definition does count: N + 1 against N + 2 under the same name.
  EXPECT_FALSE(same_declaration(n, items.named("n", add(lt::var("N"), lt::lit(2)))));
}

// x, y continuous, b a float placeholder, L a label; one constraint "c": x + y <= b.
Problem small_problem(const std::string& name, const std::string& label_text = "labels") {
  // Each call builds a new problem from nothing, so two results are equal by content and not
  // because they share the same objects. Callers may change their copy freely.
  Problem p = problem_new(name, ProblemSense::MINIMIZE, std::nullopt);
  declare(p.namespace_, var_args("x", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, var_args("y", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, placeholder_args("b", ScalarKind::Float));
  // Here and for add_constraint below, the false result is the successful one: no error came back.
  EXPECT_FALSE(p.namespace_.add_category_label({lt::name("L"), label_text, std::nullopt}));
  // Taken after the declarations, since the constraint refers to x, y and b and is typed under
  // this environment.
  typing::TypingEnv env = p.namespace_.typing_env();
  auto c = new_single_constraint(
      env, "c", std::nullopt,
      lt::compare(ast::ComparisonOp::Leq, add(lt::var("x"), lt::var("y")), lt::var("b")));
  EXPECT_TRUE(c.has_value());
  EXPECT_FALSE(add_constraint(p, ast::located(std::move(*c)), {}).has_value());
  return p;
}

// Problems are compared more strictly than their variables and placeholders: the problem's own
// description counts, as do name, sense, objective, constraints and the set of declared items.
TEST(DeclarationEquality, Problems) {
  const Problem base = small_problem("p");
  EXPECT_TRUE(same_problem(base, small_problem("p")));
  EXPECT_FALSE(same_problem(base, small_problem("q")));
  EXPECT_FALSE(same_problem(base, small_problem("p", "other labels")));  // labels compare whole

  Problem described = small_problem("p");
  described.description = "d";
  EXPECT_FALSE(same_problem(base, described));
  Problem maximized = small_problem("p");
  maximized.sense = ProblemSense::MAXIMIZE;
  EXPECT_FALSE(same_problem(base, maximized));
  Problem with_objective = small_problem("p");
  // Adds x to the objective. The first check only makes sure that the addition was accepted; the
  // comparison follows.
  EXPECT_FALSE(problem_iadd(with_objective, lt::var("x")).has_value());
  EXPECT_FALSE(same_problem(base, with_objective));
  Problem more = small_problem("p");
  // Neither the objective nor the constraint uses z, yet its declaration alone makes the problems
  // differ.
  declare(more.namespace_, placeholder_args("z", ScalarKind::Float));
  EXPECT_FALSE(same_problem(base, more));

  // Declared in another order, with other documentation: the same.
  Problem reordered = problem_new("p", ProblemSense::MINIMIZE, std::nullopt);
  // The order is now L, b, y, x instead of x, y, b, L. The label keeps its text because labels
  // compare whole.
  EXPECT_FALSE(reordered.namespace_.add_category_label({lt::name("L"), "labels", std::nullopt}));
  PlaceholderArguments b = placeholder_args("b", ScalarKind::Float);
  b.description = "documented";
  declare(reordered.namespace_, b);
  declare(reordered.namespace_, var_args("y", DecisionVarKind::CONTINUOUS));
  declare(reordered.namespace_, var_args("x", DecisionVarKind::CONTINUOUS));
  // Reuses the constraints of base, so that only the order and the documentation of the
  // declarations vary.
  reordered.constraint_map = base.constraint_map;
  EXPECT_TRUE(same_problem(base, reordered));

  // The map holds a list of located constraints for each name; "c" has one entry.
  Constraint described_c = base.constraint_map.at("c").front().inner;
  described_c.description = "d";
  // A description makes constraints differ, although it is ignored for decision variables.
  EXPECT_FALSE(same_constraint(base.constraint_map.at("c").front().inner, described_c));
}

}  // namespace
}  // namespace bq::model
