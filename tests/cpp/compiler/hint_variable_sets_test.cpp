// The sets of detected hints, per source instance: typed under the instance's environment,
// closed over the source's binder names, lowered into one module and evaluated with the
// instance's values, into decision-variable ids (variable sets) or the ids of compiled
// constraints (big-M sets); and the errors of each step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/hints/constraint_instance_sets.h"
#include "compiler/hints/variable_description.h"
#include "compiler/problem/compiler_record.h"
#include "compiler_test_support.h"
#include "detected_expr_support.h"
#include "egraph/operators.h"
#include "model/model_builders.h"
#include "model/parameters/placeholder.h"
#include "support/internal_error.h"

namespace bq::compiler {
namespace hint_sets {
namespace {

using constraint_detection::ConstraintInstances;
using constraint_detection::DetCondition;
using constraint_detection::DetExpr;
using constraint_detection::Variables;
using model::DecisionVarKind;
using testing::bound;
using testing::entry;
using testing::global;
using testing::name;
using testing::one;
using testing::range_of;
namespace lt = typing::testing_latex;
namespace mt = model::testing;

// Builds set descriptions by hand and checks what they evaluate to against one small compiler with
// known ids. A variable set is converted to an expression and then resolved by a single call,
// while a constraint set is converted, prepared under a typing environment and only then evaluated
// with values. The fixture turns either outcome, ids or error, into one string, so each form can
// be a row of a table. The families here bind `i` as bound("i", 4), and a body must use that same
// pair to read the family's index. A body that uses global("i") reads the source's binder instead.
Variables var(const char* n) { return Variables{Variables::Var{name(n), {}}}; }
// A variable with a single subscript: element("x", bound("i", 4)) is x[i] inside a family over i.
Variables element(const char* n, DetExpr subscript) {
  return Variables{Variables::Var{name(n), one(std::move(subscript))}};
}
Variables both(Variables left, Variables right) {
  return Variables{Variables::Union{std::move(left), std::move(right)}};
}
// `body` for i in `domain`.
Variables family(DetExpr domain, Variables body) {
  // The condition is pushed so that the domain is moved in; a braced list would have to copy it.
  std::vector<DetCondition> conditions;
  conditions.push_back(
      DetCondition{DetCondition::BelongTo{bound("i", 4), std::move(domain), ast::NoExt{}}});
  return Variables{Variables::Family{std::move(conditions), std::move(body)}};
}

// Binary y (id 0) and z (id 1), binary x of shape (3,) (ids 2, 3, 4); placeholders N = 3,
// Z = 0, K = 1, M = 4 and a = 2.5;
// constraints c[0], c[1], c[2] (ids 0, 1, 2).
struct Fixture {
  // Also read by the text methods, each of which takes its typing environment from it.
  model::Namespace ns;
  // Optional because it can be built only after the constructor has filled the namespace. The text
  // methods dereference it, so they need compiler_over to have succeeded.
  std::optional<Compiler> compiler;

  // Order matters: the names are declared first, the compiler is then built over them and their
  // data, and the constraints are registered on that compiler. Ids follow declaration order, so y
  // and z take 0 and 1 and the three elements of x take 2 to 4.
  Fixture() {
    for (const char* n : {"N", "Z", "K", "M"})
      mt::declare(ns, mt::placeholder_args(n, ast::ScalarKind::Natural));
    mt::declare(ns, mt::placeholder_args("a", ast::ScalarKind::Float));
    for (const char* n : {"y", "z"}) mt::declare(ns, mt::var_args(n, DecisionVarKind::BINARY));
    model::DecisionVarArguments x = mt::var_args("x", DecisionVarKind::BINARY);
    // The shape is the literal 3, so the size of x does not depend on the value of N.
    x.shape = ast::located(std::vector<typing::LatexExprRef>{lt::lit(3)});
    mt::declare(ns, x);
    InstanceData data;
    data.emplace(name("N"), entry(mt::num(3)));
    data.emplace(name("Z"), entry(mt::num(0)));
    data.emplace(name("K"), entry(mt::num(1)));
    data.emplace(name("M"), entry(mt::num(4)));
    data.emplace(name("a"), entry(mt::flt(2.5)));
    compiler = testing::compiler_over(ns, std::move(data));
    if (compiler) testing::register_numbered(*compiler, "c", 3);
  }

  // The constraint ids, or the error's text.
  std::string constraint_ids_text(ConstraintInstances set, std::vector<support::Symbol> names = {},
                                  std::vector<values::Value> values = {}) const {
    // Three stages can fail, and each has its own text: the conversion, the preparation and the
    // evaluation.
    auto description = constraint_instances_into_expr(std::move(set));
    if (!description) return "conversion failed";
    // A local environment, so the binder names declared next do not carry over to other calls.
    typing::TypingEnv env = ns.typing_env();
    // Without this declaration a binder name in the set would be unbound when the set is typed.
    for (support::Symbol n : names)
      env.declare(n, typing::scalar(ast::Stage::Static, ast::ScalarKind::Natural));
    // Only the names are needed here. The values come in with the next call, which pairs them with
    // the same names.
    auto prepared = prepare_constraint_instances(*compiler, *description, env, names);
    if (!prepared)
      return testing::code_of(prepared.error()) + " " + testing::message_of(prepared.error());
    auto ids = constraint_ids_of_instance(*compiler, *prepared, names, values);
    if (!ids) return testing::code_of(ids.error()) + " " + testing::message_of(ids.error());
    std::string out;
    // Ids are written in the order and number returned, so a repeated constraint shows up twice.
    for (std::uint64_t id : ids->to_vector()) out += std::to_string(id) + " ";
    return out;
  }

  // The ids, with "repeated" appended when a variable was named twice; or the error's text.
  std::string ids_text(Variables variables, std::vector<support::Symbol> names = {},
                       std::vector<values::Value> values = {}) const {
    auto description = variables_into_expr(std::move(variables));
    if (!description) return "conversion failed";
    typing::TypingEnv env = ns.typing_env();
    for (support::Symbol n : names)
      env.declare(n, typing::scalar(ast::Stage::Static, ast::ScalarKind::Natural));
    // Takes names and values together, unlike the constraint path, which separates preparation
    // from evaluation.
    auto ids = variable_ids_of_instance(*compiler, *description, env, names, values);
    if (!ids) return testing::code_of(ids.error()) + " " + testing::message_of(ids.error());
    std::string out;
    for (std::uint64_t id : ids->ids()) out += std::to_string(id) + " ";
    // Each id ends with a space, so "repeated" can follow directly. An empty set without repeats
    // gives an empty string.
    return ids->repeated() ? out + "repeated" : out;
  }
};

constexpr const char* kUnbound =
    "E-TE0005 Unbound variable `w`.\n\nPossible fix: define it in the problem before using it.";

TEST(HintVariableSets, IdsAndErrorsOfEachForm) {
  const Fixture f;
  struct Case {
    const char* what;
    Variables variables;
    std::string expected;
  };
  std::vector<Case> cases;
  // z is named first but has the higher id: variable sets come out by id, not in the order of
  // naming.
  cases.push_back({"union in id order", both(var("z"), var("y")), "0 1 "});
  cases.push_back(
      {"a variable named twice", both(var("y"), both(var("z"), var("y"))), "0 1 repeated"});
  cases.push_back({"a whole variable", Variables{Variables::Stream{name("x")}}, "2 3 4 "});
  cases.push_back(
      {"a family over its domain", family(range_of("N"), element("x", bound("i", 4))), "2 3 4 "});
  // Z is 0, so the range has no elements. The result is an empty set, not an error.
  cases.push_back(
      {"a family over an empty domain", family(range_of("Z"), element("x", bound("i", 4))), ""});
  // K is 1, so x[1] is id 3, which the family has already named. The id is listed once and the
  // repeat is only flagged.
  cases.push_back(
      {"a family and one of its elements",
       both(family(range_of("N"), element("x", bound("i", 4))), element("x", global("K"))),
       "2 3 4 repeated"});
  // The placeholder `a` is a known name, so typing accepts it; the failure comes when it evaluates
  // to something other than a decision variable.
  cases.push_back(
      {"a reference that is no decision variable", var("a"),
       "E-CE0007 Internal error: Expected compiler to evaluate a to a decision variable."});
  cases.push_back({"an unknown name", var("w"), kUnbound});
  // The subscript N is known, so the error can only come from the name `w`.
  cases.push_back({"an unknown name under subscripts", element("w", global("N")), kUnbound});
  // A whole variable is looked up by name among the decision variables, so the same `a` fails here
  // with a different error from the one var("a") gives.
  cases.push_back({"a whole placeholder", Variables{Variables::Stream{name("a")}},
                   "E-CE0201 Unknown decision variable name `a`.\n\nNo decision variable with this "
                   "name is registered in the compiler."});
  cases.push_back({"a family over a number", family(global("a"), element("x", bound("i", 4))),
                   "E-TE0014 `iteration as a set` is not supported for type `float`"});
  // The loop variable is not const because the sets are moved out of their cases.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.ids_text(std::move(c.variables)), c.expected);
  }
}

ConstraintInstances instance(const char* n, std::vector<DetExpr> subscripts) {
  return ConstraintInstances{ConstraintInstances::Instance{{n, std::move(subscripts)}}};
}
ConstraintInstances either(ConstraintInstances left, ConstraintInstances right) {
  return ConstraintInstances{ConstraintInstances::Union{std::move(left), std::move(right)}};
}
ConstraintInstances instances_over(DetExpr domain, ConstraintInstances body) {
  std::vector<DetCondition> conditions;
  conditions.push_back(
      DetCondition{DetCondition::BelongTo{bound("i", 4), std::move(domain), ast::NoExt{}}});
  return ConstraintInstances{ConstraintInstances::Family{std::move(conditions), std::move(body)}};
}

constexpr const char* kUnknownC =
    "E-CE0301 Unknown constraint name `c`: no matching constraint was found in the compiled model";

TEST(HintConstraintInstanceSets, IdsAndErrorsOfEachForm) {
  const Fixture f;
  struct Case {
    const char* what;
    ConstraintInstances set;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({"one instance", instance("c", one(global("K"))), "1 "});
  // K is 1 and Z is 0. Constraint ids keep the order of the union, whereas variable ids are
  // sorted.
  cases.push_back({"a union keeps its order",
                   either(instance("c", one(global("K"))), instance("c", one(global("Z")))),
                   "1 0 "});
  cases.push_back(
      {"a family", instances_over(range_of("N"), instance("c", one(bound("i", 4)))), "0 1 2 "});
  cases.push_back({"a family over an empty domain",
                   instances_over(range_of("Z"), instance("c", one(bound("i", 4)))), ""});
  cases.push_back({"nothing", ConstraintInstances{ConstraintInstances::Empty{}}, ""});
  // N is 3, so this names c[3], one past the registered c[0] to c[2].
  cases.push_back({"an instance never compiled", instance("c", one(global("N"))), kUnknownC});
  cases.push_back({"an unknown constraint", instance("d", {}),
                   "E-CE0301 Unknown constraint name `d`: no matching constraint was found in the "
                   "compiled model"});
  // c[3] fails; the family still enumerates its elements, and the failure is the outcome.
  cases.push_back({"a family with an element never compiled",
                   instances_over(range_of("M"), instance("c", one(bound("i", 4)))), kUnknownC});
  // Both sides would fail. The expected text names `c`, which shows that the left error is the one
  // reported.
  cases.push_back({"a union stops at its left side",
                   either(instance("c", one(global("N"))), instance("d", {})), kUnknownC});
  cases.push_back({"a family over a number",
                   instances_over(global("a"), instance("c", one(bound("i", 4)))),
                   "E-TE0014 `iteration as a set` is not supported for type `float`"});
  // This fails as an unbound name, not as an unknown constraint, because the subscript has to be
  // typed first.
  cases.push_back({"an unknown subscript name", instance("c", one(global("w"))), kUnbound});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.constraint_ids_text(std::move(c.set)), c.expected);
  }
  // A source's binder name read inside a family of the set's own.
  const std::vector<support::Symbol> i{name("i")};
  // The left side gives c[2] once. The family runs three times, but its body reads the source's i
  // = 2 and not its own index, so it adds c[2] three more times.
  EXPECT_EQ(
      f.constraint_ids_text(either(instance("c", one(global("i"))),
                                   instances_over(range_of("N"), instance("c", one(global("i"))))),
                            i, {values::integer_value(2)}),
      "2 2 2 2 ");
}

// A source's binder names, closed over at depth 0, read the instance's values: in the family
// instance i = 2 the description x[i] is x[2], also inside a family of its own.
TEST(HintVariableSets, BinderNamesReadTheInstanceValues) {
  const Fixture f;
  const std::vector<support::Symbol> i{name("i")};
  // x starts at id 2, so x[2] has id 4.
  EXPECT_EQ(f.ids_text(element("x", global("i")), i, {values::integer_value(2)}), "4 ");
  // The family names x[2] once for each of its three elements, hence the repeat. y adds id 0.
  EXPECT_EQ(f.ids_text(both(family(range_of("N"), element("x", global("i"))), var("y")), i,
                       {values::integer_value(2)}),
            "0 4 repeated");
}

TEST(HintVariableSets, BindingNamesAndValuesMustPair) {
  const std::vector<support::Symbol> names{name("i"), name("j")};
  const std::vector<values::Value> values{values::integer_value(1)};
  // Two names with one value must throw rather than leave `j` without a value.
  EXPECT_THROW(check_source_bindings(names, values), support::InternalError);
  const std::vector<values::Value> pair{values::integer_value(1), values::integer_value(2)};
  // Names and values are paired by position, so the second entry belongs to `j`.
  const auto bindings = check_source_bindings(names, pair);
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[1].first, name("j"));
}

}  // namespace
}  // namespace hint_sets
}  // namespace bq::compiler
