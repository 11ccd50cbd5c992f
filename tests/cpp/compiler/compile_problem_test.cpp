// A small model compiled against instance data into an OMMX instance: the objective, the
// constraints, the saved named functions and the decision variables, ids kept across calls on
// one compiler, and the failures with the call stacks users see.
#include "compiler/problem/compile_problem.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/construction/build_compiler.h"
#include "compiler/hints/compile_hints.h"
#include "compiler_test_support.h"
#include "diagnostics/debug/compiler_debug_forms.h"
#include "model/model_builders.h"
#include "model/parameters/placeholder.h"
#include "ommx/constraint_order.h"
#include "support/float_text.h"

namespace bq::compiler {
namespace {

using model::DecisionVarKind;
using testing::entry;
namespace lt = typing::testing_latex;
namespace mt = model::testing;

using testing::name;

lt::LRef arith(ast::BinaryNumericOp op, lt::LRef a, lt::LRef b) {
  return lt::e(ast::build::overloaded_binary_numeric(ast::located(op), std::move(a), std::move(b)));
}

// minimize a*x + y subject to c: x + y <= b, with x, y in [0, 10] and f = x + y saved in OMMX.
model::Problem small_problem() {
  model::Problem p = model::problem_new("p", model::ProblemSense::MINIMIZE, std::nullopt);
  for (const char* n : {"a", "b"})
    mt::declare(p.namespace_, mt::placeholder_args(n, ast::ScalarKind::Float));
  for (const char* n : {"x", "y"}) {
    model::DecisionVarArguments v = mt::var_args(n, DecisionVarKind::CONTINUOUS);
    v.upper_bound = lt::lit(10);
    mt::declare(p.namespace_, v);
  }
  const lt::LRef sum = arith(ast::BinaryNumericOp::Add, lt::var("x"), lt::var("y"));
  typing::TypingEnv env = p.namespace_.typing_env();
  auto typed = typing::infer_type(env, sum);
  EXPECT_EQ(typed.index(), 0u);
  EXPECT_FALSE(p.namespace_.add_named_expr(
      model::NamedExpr{name("f"), std::get<0>(typed), {}, {}, true}, {}));

  EXPECT_FALSE(model::problem_set_objective(
      p, arith(ast::BinaryNumericOp::Add,
               arith(ast::BinaryNumericOp::Mul, lt::var("a"), lt::var("x")), lt::var("y"))));
  env = p.namespace_.typing_env();
  auto c = model::new_single_constraint(env, "c", std::nullopt,
                                        lt::compare(ast::ComparisonOp::Leq, sum, lt::var("b")));
  EXPECT_TRUE(c.has_value());
  EXPECT_FALSE(model::add_constraint(p, ast::located(std::move(*c)), {}));
  return p;
}

InstanceData data(double a, std::optional<double> b) {
  InstanceData out;
  out.emplace(name("a"), entry(mt::flt(a)));
  if (b) out.emplace(name("b"), entry(mt::flt(*b)));
  return out;
}

// "2*x0 + 1*x1 + 0" by variable id, in the order the function lists its terms.
std::string linear_text(const ommx::v1::Function& f) {
  const auto* linear = std::get_if<ommx::v1::Linear>(&f.value);
  if (linear == nullptr) return "not linear";
  std::string out;
  for (const auto& term : linear->terms)
    out += support::plain_float_text(term.coefficient) + "*x" + std::to_string(term.id) + " + ";
  return out + support::plain_float_text(linear->constant);
}

std::vector<std::string> stack_texts(const values::EvalError& error) {
  std::vector<std::string> texts;
  for (const auto& item : error.call_stack.items)
    texts.push_back(diagnostics::compiler_item_text(item));
  return texts;
}

TEST(CompileProblem, ObjectiveConstraintsNamedFunctionsAndVariables) {
  const model::Problem p = small_problem();
  auto state = build_compiler(p.namespace_, data(2, 4), {});
  ASSERT_TRUE(state) << testing::message_of(state.error());
  Compiler compiler{std::nullopt, std::move(*state), {}};

  for (int call = 0; call < 2; ++call) {
    auto instance = compile_problem_body(
        compiler, p, false, constraint_detection::disabled_constraint_detection_config());
    ASSERT_TRUE(instance) << testing::message_of(instance.error());
    EXPECT_EQ(instance->sense, ommx::v1::Sense::Minimize);
    EXPECT_EQ(linear_text(instance->objective), "2*x0 + 1*x1 + 0");
    const std::vector<ommx::v1::Constraint> constraints = ommx::constraint_messages(*instance);
    ASSERT_EQ(constraints.size(), 1u);
    const auto& c = constraints[0];
    // The same constraint keeps its id on the second call with the same compiler.
    EXPECT_EQ(c.id, 0u) << "call " << call;
    EXPECT_EQ(c.name, "c");
    EXPECT_EQ(c.equality, ommx::v1::Equality::LessThanOrEqualToZero);
    EXPECT_EQ(linear_text(c.function), "1*x0 + 1*x1 + -4");
    ASSERT_EQ(instance->named_functions.size(), 1u);
    EXPECT_EQ(instance->named_functions[0].id, 0u) << "call " << call;
    EXPECT_EQ(instance->named_functions[0].name, "f");
    EXPECT_EQ(linear_text(instance->named_functions[0].function), "1*x0 + 1*x1 + 0");
    ASSERT_TRUE(instance->decision_variable_source != nullptr);
    const auto variables = ommx::v1::materialize(*instance->decision_variable_source);
    ASSERT_EQ(variables.size(), 2u);
    EXPECT_EQ(variables[0].name, "x");
    EXPECT_EQ(variables[1].name, "y");
  }
}

// Building the compiler without a value for `b`: CE 1 names the placeholder's declaration and
// carries the declaration itself.
TEST(CompileProblem, MissingPlaceholderValue) {
  const model::Problem p = small_problem();
  auto state = build_compiler(p.namespace_, data(2, std::nullopt), {});
  ASSERT_FALSE(state);
  EXPECT_EQ(testing::code_of(state.error()), "E-CE0001");
  const auto* declared = p.namespace_.placeholders().find(name("b"));
  ASSERT_NE(declared, nullptr);
  EXPECT_EQ(testing::message_of(state.error()),
            "Missing value for placeholder `b` (declared as " +
                model::placeholder_repr(declared->inner) +
                ").\n\nPossible fix: provide a value for it in the instance data.");
  EXPECT_EQ(stack_texts(state.error()),
            (std::vector<std::string>{"checking if `b` can be a placeholder value"}));
  const std::string debug = support::debug_string(*state.error().error);
  EXPECT_EQ(
      debug.rfind("MissingPlaceholderValue { name: \"b\", spec: Placeholder { name: \"b\"", 0), 0u)
      << debug;
}

// An infinite coefficient fails the objective's conversion: TE 509 with the problem as the only
// step, and the problem held as a record.
TEST(CompileProblem, InfiniteObjectiveCoefficient) {
  const model::Problem p = small_problem();
  auto state = build_compiler(p.namespace_, data(std::numeric_limits<double>::infinity(), 4), {});
  ASSERT_TRUE(state) << testing::message_of(state.error());
  Compiler compiler{std::nullopt, std::move(*state), {}};
  auto instance = compile_problem_body(
      compiler, p, false, constraint_detection::disabled_constraint_detection_config());
  ASSERT_FALSE(instance);
  EXPECT_EQ(testing::code_of(instance.error()), "E-TE0509");
  EXPECT_EQ(stack_texts(instance.error()),
            (std::vector<std::string>{"evaluating problem `" + model::fmt_problem(p) + "`"}));
  const std::string debug = support::debug_string(instance.error().call_stack.items.at(0));
  EXPECT_EQ(
      debug.rfind("EvalProblem { problem: Located { inner: Problem { name: \"p\", sense: Minimize",
                  0),
      0u)
      << debug;
}

}  // namespace
}  // namespace bq::compiler

namespace bq::compiler {
namespace {

// Binary x, y, z with one: x + y + z == 1 and most: x + y <= 1.
model::Problem binary_problem() {
  model::Problem p = model::problem_new("p", model::ProblemSense::MINIMIZE, std::nullopt);
  for (const char* n : {"x", "y", "z"})
    mt::declare(p.namespace_, mt::var_args(n, DecisionVarKind::BINARY));
  const lt::LRef xy = arith(ast::BinaryNumericOp::Add, lt::var("x"), lt::var("y"));
  const lt::LRef xyz = arith(ast::BinaryNumericOp::Add, xy, lt::var("z"));
  typing::TypingEnv env = p.namespace_.typing_env();
  for (auto [constraint, comparison] :
       {std::pair{"one", lt::compare(ast::ComparisonOp::Eql, xyz, lt::lit(1))},
        std::pair{"most", lt::compare(ast::ComparisonOp::Leq, xy, lt::lit(1))}}) {
    auto c = model::new_single_constraint(env, constraint, std::nullopt, comparison);
    EXPECT_TRUE(c.has_value());
    EXPECT_FALSE(model::add_constraint(p, ast::located(std::move(*c)), {}));
  }
  return p;
}

// A one-hot and an SOS1 record with detection, no hints without it.
TEST(CompileProblem, DetectedHintsReachTheInstance) {
  model::Problem p = binary_problem();
  auto state = build_compiler(p.namespace_, {}, {});
  ASSERT_TRUE(state) << testing::message_of(state.error());
  Compiler compiler{std::nullopt, std::move(*state), {}};

  auto detected = compile_problem_body(
      compiler, p, false, constraint_detection::evaluation_default_constraint_detection_config());
  ASSERT_TRUE(detected) << testing::message_of(detected.error());
  ASSERT_TRUE(detected->constraint_hints.has_value());
  // Both records are their constraint's side, taken as the instance is encoded.
  EXPECT_TRUE(detected->constraint_hints->one_hot_constraints.empty());
  const ommx::v1::ConstraintHints hints =
      ommx::v1::listed_hints(*detected->constraint_hints, ommx::constraint_messages(*detected));
  ASSERT_EQ(hints.one_hot_constraints.size(), 1u);
  // Constraints are compiled in name order: "most" is 0, "one" is 1.
  EXPECT_EQ(hints.one_hot_constraints[0].constraint_id, 1u);
  EXPECT_EQ(hints.one_hot_constraints[0].decision_variables, (std::vector<std::uint64_t>{0, 1, 2}));
  ASSERT_EQ(hints.sos1_constraints.size(), 1u);
  EXPECT_EQ(hints.sos1_constraints[0].binary_constraint_id, 0u);
  EXPECT_TRUE(hints.sos1_constraints[0].big_m_constraint_ids.empty());
  EXPECT_EQ(hints.sos1_constraints[0].decision_variables.to_vector(),
            (std::vector<std::uint64_t>{0, 1}));

  auto plain = compile_problem_body(compiler, p, false,
                                    constraint_detection::disabled_constraint_detection_config());
  ASSERT_TRUE(plain) << testing::message_of(plain.error());
  EXPECT_FALSE(plain->constraint_hints.has_value());
}

// The compiler of a problem that needs no instance data, and the constraints it compiles to
// without detection, to compile hints against.
Compiler compiler_without_data(const model::Problem& p) {
  auto state = build_compiler(p.namespace_, {}, {});
  if (!state) throw std::runtime_error(testing::message_of(state.error()));  // fails the test
  return Compiler{std::nullopt, std::move(*state), {}};
}

std::vector<ommx::v1::Constraint> constraints_without_hints(Compiler& compiler,
                                                            const model::Problem& p) {
  auto plain = compile_problem_body(compiler, p, false,
                                    constraint_detection::disabled_constraint_detection_config());
  if (!plain) throw std::runtime_error(testing::message_of(plain.error()));
  return ommx::constraint_messages(*plain);
}

TEST(CompileProblem, AHintThatCannotBeCompiledIsDroppedWithItsError) {
  // An SOS1 hint over the binary constraint "most" whose big-M constraint "d" was never
  // compiled: detection's fault, so the hint is left out and its error handed back.
  model::Problem p = binary_problem();
  Compiler compiler = compiler_without_data(p);
  const std::vector<ommx::v1::Constraint> constraints = constraints_without_hints(compiler, p);

  namespace cd = constraint_detection;
  std::vector<cd::ConstraintSource> sources;
  sources.push_back(cd::ConstraintSource{"most", {cd::ConstraintDomain::Single{}}});
  std::vector<cd::ConstraintHint> hints;
  hints.push_back(cd::ConstraintHint{cd::ConstraintHint::Sos1{
      cd::ConstraintSources(std::move(sources)),
      cd::ConstraintInstances{cd::ConstraintInstances::Instance{{"d", {}}}},
      cd::Variables{cd::Variables::Var{name("x"), {}}}}});
  CompiledConstraints table(constraints);
  CompiledHints compiled = compile_constraint_hints(compiler, p.namespace_, std::move(hints),
                                                    cd::CompactSides(p.namespace_), table);
  EXPECT_TRUE(compiled.hints.sos1_constraints.empty());
  ASSERT_EQ(compiled.dropped.size(), 1u);
  const DroppedHint& dropped = compiled.dropped[0];
  EXPECT_EQ(dropped.constraint, std::optional<std::string>("most"));
  EXPECT_EQ(dropped.kind, ast::ConstraintHintName::Sos1);
  EXPECT_EQ(testing::code_of(dropped.error), "E-CE0301");
  EXPECT_EQ(testing::message_of(dropped.error),
            "Unknown constraint name `d`: no matching constraint was found in the compiled model");
  ASSERT_EQ(dropped.error.call_stack.items.size(), 2u);
  EXPECT_EQ(stack_texts(dropped.error)[1], "evaluating 1 constraint hint(s)");
}

// Binary z0, z1 with pick: z0 + z1 <= 1; 0 <= y0, y1 <= 4 with b0: y0 <= 4 * z0 and
// b1: y1 <= 4 * z1.
model::Problem big_m_problem() {
  model::Problem p = model::problem_new("p", model::ProblemSense::MINIMIZE, std::nullopt);
  for (const char* n : {"z0", "z1"})
    mt::declare(p.namespace_, mt::var_args(n, DecisionVarKind::BINARY));
  for (const char* n : {"y0", "y1"}) {
    model::DecisionVarArguments v = mt::var_args(n, DecisionVarKind::CONTINUOUS);
    v.lower_bound = lt::lit(0);
    v.upper_bound = lt::lit(4);
    mt::declare(p.namespace_, v);
  }
  typing::TypingEnv env = p.namespace_.typing_env();
  const auto tie = [](const char* y, const char* z) {
    return lt::compare(ast::ComparisonOp::Leq, lt::var(y),
                       arith(ast::BinaryNumericOp::Mul, lt::lit(4), lt::var(z)));
  };
  for (auto [constraint, comparison] :
       {std::pair{"pick",
                  lt::compare(ast::ComparisonOp::Leq,
                              arith(ast::BinaryNumericOp::Add, lt::var("z0"), lt::var("z1")),
                              lt::lit(1))},
        std::pair{"b0", tie("y0", "z0")}, std::pair{"b1", tie("y1", "z1")}}) {
    auto c = model::new_single_constraint(env, constraint, std::nullopt, comparison);
    EXPECT_TRUE(c.has_value());
    EXPECT_FALSE(model::add_constraint(p, ast::located(std::move(*c)), {}));
  }
  return p;
}

TEST(CompileProblem, RecordsEqualAsSetsAreMadeOnce) {
  // The same big-M hint found three times, its constraints and variables listed in either
  // order (the other order is checked without the shortcut of a family's usual order): one
  // record.
  namespace cd = constraint_detection;
  model::Problem p = big_m_problem();
  Compiler compiler = compiler_without_data(p);
  const std::vector<ommx::v1::Constraint> constraints = constraints_without_hints(compiler, p);

  const auto pick = [] {
    std::vector<cd::ConstraintSource> sources;
    sources.push_back(cd::ConstraintSource{"pick", {cd::ConstraintDomain::Single{}}});
    return cd::ConstraintSources(std::move(sources));
  };
  const auto big_m = [](const char* first, const char* second) {
    return cd::ConstraintInstances{cd::ConstraintInstances::Union{
        cd::ConstraintInstances{cd::ConstraintInstances::Instance{{first, {}}}},
        cd::ConstraintInstances{cd::ConstraintInstances::Instance{{second, {}}}}}};
  };
  const auto sum = [](const char* first, const char* second) {
    return cd::Variables{cd::Variables::Union{cd::Variables{cd::Variables::Var{name(first), {}}},
                                              cd::Variables{cd::Variables::Var{name(second), {}}}}};
  };
  std::vector<cd::ConstraintHint> hints;
  hints.push_back(
      cd::ConstraintHint{cd::ConstraintHint::Sos1{pick(), big_m("b0", "b1"), sum("y0", "y1")}});
  hints.push_back(
      cd::ConstraintHint{cd::ConstraintHint::Sos1{pick(), big_m("b1", "b0"), sum("y1", "y0")}});
  hints.push_back(
      cd::ConstraintHint{cd::ConstraintHint::Sos1{pick(), big_m("b0", "b1"), sum("y0", "y1")}});
  CompiledConstraints table(constraints);
  CompiledHints compiled = compile_constraint_hints(compiler, p.namespace_, std::move(hints),
                                                    cd::CompactSides(p.namespace_), table);
  EXPECT_TRUE(compiled.dropped.empty());
  ASSERT_EQ(compiled.hints.sos1_constraints.size(), 1u);
  const ommx::v1::Sos1& record = compiled.hints.sos1_constraints[0];
  // Constraints are compiled in name order (b0, b1, pick), variables in declaration order.
  EXPECT_EQ(record.binary_constraint_id, 2u);
  EXPECT_EQ(record.big_m_constraint_ids.to_vector(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(record.decision_variables.to_vector(), (std::vector<std::uint64_t>{2, 3}));
}

}  // namespace
}  // namespace bq::compiler
