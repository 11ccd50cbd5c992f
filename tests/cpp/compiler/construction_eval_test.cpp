// Construction steps that evaluate model expressions: domains, bounds, fixed values,
// placeholder values and named values.
#include <gtest/gtest.h>

#include "compiler/construction/build_compiler.h"
#include "compiler/problem/compiler_record.h"
#include "compiler/construction/placeholder_schema.h"
#include "compiler_test_support.h"
#include "model/model_builders.h"
#include "numbers/number.h"
#include "values/value_debug.h"

namespace bq::compiler {
namespace {

using model::DecisionVarKind;
using testing::entry;
using testing::k;
using testing::message_of;
using testing::sub;
using values::Value;
namespace lt = typing::testing_latex;
namespace mt = model::testing;

using testing::name;

// Every element gets the bounds 0 to 10 unless a test overwrites them afterwards. The kind
// defaults to continuous, and the dimensions are expressions, so a length may be a literal or
// refer to a placeholder.
model::DecisionVarArguments shaped(const char* n, std::vector<lt::LRef> dims,
                                   DecisionVarKind kind = DecisionVarKind::CONTINUOUS) {
  model::DecisionVarArguments a = mt::var_args(n, kind);
  a.lower_bound = lt::lit(0);
  a.upper_bound = lt::lit(10);
  a.shape = ast::located(std::move(dims));
  return a;
}

model::PlaceholderArguments natural(const char* n) {
  return mt::placeholder_args(n, ast::ScalarKind::Natural);
}

// The definition is typed in the namespace's current environment, so declare the names it uses
// first. The ASSERT macros need a void function, and on failure they leave only this helper, not
// the calling test.
void declare_named(model::Namespace& ns, const char* n, lt::LRef definition) {
  typing::TypingEnv env = ns.typing_env();
  auto typed = typing::infer_type(env, definition);
  ASSERT_EQ(typed.index(), 0u);
  // The first alternative of the inference result holds the typed expression, which std::get<0>
  // then takes out. The optional returned by add_named_expr must be empty for the declaration to
  // count as accepted.
  ASSERT_FALSE(ns.add_named_expr(model::NamedExpr{name(n), std::get<0>(typed), {}, {}, false}, {})
                   .has_value());
}

lt::LRef plus(lt::LRef a, lt::LRef b) {
  return lt::e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add),
                                                     std::move(a), std::move(b)));
}

// Wraps the build result so that tests can compare outcomes as plain text. A result holds either a
// state or an error: items() needs the error, lookup() needs the state, and failure() accepts
// both.
struct Built {
  values::EvalResult<StateHandle> state;
  std::string failure() const {
    // Success has a text of its own, so one table of expected strings can cover both passing and
    // failing builds.
    if (state) return "(success)";
    return testing::code_of(state.error()) + ": " + message_of(state.error());
  }
  // Lists the context entries attached to the error in stack order. It reads the error without
  // checking, so call it only after a failed build.
  std::vector<std::string> items() const {
    std::vector<std::string> texts;
    for (const auto& item : state.error().call_stack.items)
      texts.push_back(diagnostics::compiler_item_text(item));
    return texts;
  }
  // Goes through the resolver, so looking up a named value can trigger its evaluation. The state
  // is dereferenced unchecked; assert that the build succeeded first.
  Value lookup(const char* n) const {
    auto v = (*state)->resolver->lookup_compiled_value(name(n));
    EXPECT_TRUE(v.has_value()) << message_of(v);
    // EXPECT does not leave the function, so a failed lookup still has to return some value. The
    // test is already marked as failed by then.
    return v ? *v : values::bool_value(false);
  }
};

Built build(const model::Namespace& ns, InstanceData data = {}, FixedVariables fixed = {}) {
  return Built{build_compiler(ns, std::move(data), std::move(fixed))};
}

// A failed lookup yields the largest 64-bit number, which cannot be mistaken for the small ids
// these tests expect.
std::uint64_t id_of(const Built& b, const char* n, const DvarSubscript& s) {
  auto v = (*b.state)->decision_vars->decision_variable_by_name(name(n), s);
  EXPECT_TRUE(v.has_value());
  return v ? v->id : ~0ull;
}

// The element's decision-variable id, or its number when it is fixed.
std::string element_text(const Value& v) {
  // The kind is tested before the id is read, because only a function that is a bare decision
  // variable is shown as "x" plus its id. The "x" is a fixed prefix, not the variable's name: the
  // scalar `s` with id 0 prints as "x0".
  if (v.is<values::Function>() &&
      v.as<values::Function>().repr.kind() == values::FunctionRepr::Kind::DecVar)
    return "x" + std::to_string(v.as<values::Function>().repr.dec_var_id());
  if (v.is<values::Constant>()) return numbers::number_text(v.as<values::Constant>().number);
  // A number can also arrive as a function whose representation is constant. Both forms print
  // alike, so tests need not know which one they received.
  if (v.is<values::Function>() && v.as<values::Function>().repr.is_constant())
    return numbers::number_text(v.as<values::Function>().repr.number());
  return support::debug_string(v);
}

// Ids run on across variables in declaration order, and within an array the last subscript moves
// fastest. Here `s` takes 0 and `x` takes 1 to 6, so x[1, 2] has id 1 + 3 * 1 + 2 = 6.
TEST(ConstructionIds, ScalarThenArray) {
  model::Namespace ns;
  mt::declare(ns, mt::var_args("s", DecisionVarKind::BINARY));
  mt::declare(ns, shaped("x", {lt::lit(2), lt::lit(3)}));
  Built b = build(ns);
  ASSERT_TRUE(b.state.has_value()) << b.failure();
  EXPECT_EQ(id_of(b, "s", sub({})), 0u);
  for (std::int64_t i = 0; i < 2; ++i)
    for (std::int64_t j = 0; j < 3; ++j)
      EXPECT_EQ(id_of(b, "x", sub({k(i), k(j)})), static_cast<std::uint64_t>(1 + 3 * i + j));
  // This subscript has one component where the domain has two, and 5 exceeds both lengths. The
  // lookup reports an error that quotes the subscript and the whole domain.
  auto outside = (*b.state)->decision_vars->decision_variable_by_name(name("x"), sub({k(5)}));
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(diagnostics::dvar_namespace_error_message(outside.error()),
            "Subscript `(5)` for decision variable `x` is not covered by the variable's domain "
            "(`(2,3)`)");
  // A scalar variable's name stands for its single element.
  EXPECT_EQ(element_text(b.lookup("s")), "x0");
  EXPECT_EQ(b.lookup("x").as<values::Tensor>().array.len(), 6u);
}

// Declaring the variable goes through; the crossed bounds 5 and 3 surface only when the compiler
// is built. The call stack then has a single entry, which spells out the variable with its
// arguments.
TEST(ConstructionBounds, ImpossibleBoundNamesTheVariable) {
  model::Namespace ns;
  model::DecisionVarArguments x = shaped("x", {lt::lit(3)});
  x.lower_bound = lt::lit(5);
  x.upper_bound = lt::lit(3);
  mt::declare(ns, x);
  Built b = build(ns);
  EXPECT_EQ(b.failure(),
            "E-CE0204: Invalid bound for a decision variable: Lower is larger than Upper: "
            "lower(5) > upper(3)");
  EXPECT_EQ(b.items(), (std::vector<std::string>{
                           "registering decision variable `x`: DecisionVariable(name=\"x\", "
                           "kind=CONTINUOUS, shape=3, lower_bound=5, upper_bound=3, )"}));
}

// A bound may be a lambda, which is applied to the subscript of each element, while a plain bound
// is shared by all of them. With one variable of length 3 the id equals the subscript, so the
// element with id 2 has bounds 2 and 10.
TEST(ConstructionBounds, BoundFunctionOfTheSubscript) {
  model::Namespace ns;
  model::DecisionVarArguments x = shaped("x", {lt::lit(3)});
  x.lower_bound = lt::lam(lt::pvar(0, "i"), lt::bvar(0));
  mt::declare(ns, x);
  Built b = build(ns);
  ASSERT_TRUE(b.state.has_value()) << b.failure();
  for (std::uint64_t id = 0; id < 3; ++id) {
    auto v = (*b.state)->decision_vars->decision_variable_by_id(id);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->bound->lower, static_cast<double>(id));
    EXPECT_EQ(v->bound->upper, 10.0);
  }
}

// Fixing x[1] replaces that element by its number but keeps its id in use, so the last element is
// still x2 and not x1. The variable table also records 2.5 as the substituted value of id 1.
TEST(ConstructionFixedValues, ElementsBecomeTheirNumbers) {
  model::Namespace ns;
  mt::declare(ns, shaped("x", {lt::lit(3)}));
  FixedVariables fixed;
  fixed.emplace(name("x"), FixedValue{FixedValue::Entries{FixedValues{{sub({k(1)}), 2.5}}}});
  Built b = build(ns, {}, std::move(fixed));
  ASSERT_TRUE(b.state.has_value()) << b.failure();
  std::vector<std::string> elements;
  for (const Value& v : b.lookup("x").as<values::Tensor>().array.to_vec())
    elements.push_back(element_text(v));
  EXPECT_EQ(elements, (std::vector<std::string>{"x0", "2.5", "x2"}));
  EXPECT_EQ((*b.state)->decision_vars->decision_variable_by_id(1)->substituted_value, 2.5);
}

TEST(ConstructionFixedValues, ValuesOutsideTheDomain) {
  model::Namespace ns;
  mt::declare(ns, shaped("x", {lt::lit(3)}));
  mt::declare(ns, mt::var_args("s", DecisionVarKind::CONTINUOUS));
  // Builds a fixed value with a single entry, where the subscript may be empty.
  auto entries = [](DvarSubscript s, double v) {
    return FixedValue{FixedValue::Entries{FixedValues{{std::move(s), v}}}};
  };
  // An entry with an empty subscript is treated like a scalar value: both give the same error text
  // on the array `x`, and both are accepted on the scalar `s`. A non-empty subscript is rejected
  // on `x` when outside the shape, and on `s` for having components at all.
  struct Case {
    const char* variable;
    FixedValue fixed;
    std::string failure;
  };
  for (Case& c : std::vector<Case>{
           {"x", FixedValue{FixedValue::Scalar{2.5}},
            "E-CE0020: The scalar fixed value `2.5` is assigned to the non-scalar decision "
            "variable `x`, which has shape `(3)`.\n\nPossible fix: fix each element individually."},
           {"x", entries(sub({}), 1.0),
            "E-CE0020: The scalar fixed value `1` is assigned to the non-scalar decision variable "
            "`x`, which has shape `(3)`.\n\nPossible fix: fix each element individually."},
           {"x", entries(sub({k(5)}), 1.0),
            "E-CE0018: The fixed value `1` is assigned to `x[5]`, which is outside the shape `(3)` "
            "of decision variable `x`.\n\nPossible fix: use a subscript within the variable's "
            "shape or declared keys."},
           {"s", entries(sub({k(0), k("a")}), -3.0),
            "E-CE0021: The fixed value `-3` is assigned to `s[0, \"a\"]`, but `s` is a scalar "
            "decision variable.\n\nPossible fix: assign it to `s` directly."},
           {"s", entries(sub({}), 4.0), "(success)"},
           {"s", FixedValue{FixedValue::Scalar{4.0}}, "(success)"},
       }) {
    // The map is made afresh for each case because build() takes it over. Moving out of the case
    // is fine, as each one is visited once.
    FixedVariables fixed;
    fixed.emplace(name(c.variable), std::move(c.fixed));
    EXPECT_EQ(build(ns, {}, std::move(fixed)).failure(), c.failure);
  }
}

// `N` is declared before `x` and `c` because both shapes refer to it. The three blocks build the
// same model with matching data, with a list of the wrong length, and with no data for `c`.
TEST(ConstructionPlaceholders, LengthsComeFromEarlierPlaceholders) {
  model::Namespace ns;
  mt::declare(ns, natural("N"));
  mt::declare(ns, shaped("x", {lt::var("N")}));
  model::PlaceholderArguments c = mt::placeholder_args("c", ast::ScalarKind::Float);
  c.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var("N")};
  mt::declare(ns, c);
  {
    InstanceData data;
    data.emplace(name("N"), entry(mt::num(3)));
    data.emplace(name("c"), entry(mt::list({mt::flt(1), mt::flt(2), mt::flt(3)})));
    Built b = build(ns, std::move(data));
    ASSERT_TRUE(b.state.has_value()) << b.failure();
    // With N = 3 the variable uses ids 0 to 2, so the next free id is 3.
    EXPECT_EQ((*b.state)->decision_vars->next_id(), 3u);
    EXPECT_EQ(b.lookup("c").as<values::Tensor>().array.len(), 3u);
    EXPECT_EQ(numbers::number_text(b.lookup("N").as<values::Constant>().number), "3");
  }
  {
    InstanceData data;
    data.emplace(name("N"), entry(mt::num(3)));
    // One number is supplied where N = 3 asks for three. The build fails while checking the value,
    // and the call stack names `c`.
    data.emplace(name("c"), entry(mt::list({mt::flt(1)})));
    Built b = build(ns, std::move(data));
    ASSERT_FALSE(b.state.has_value());
    EXPECT_EQ(b.items(), (std::vector<std::string>{"checking if `c` can be a placeholder value"}));
  }
  {
    InstanceData data;
    data.emplace(name("N"), entry(mt::num(3)));
    Built b = build(ns, std::move(data));
    // Only the code and its colon, nine characters, are compared, so the wording of the message
    // may change freely.
    EXPECT_EQ(b.failure().substr(0, 9), "E-CE0001:");
    EXPECT_EQ(b.items().size(), 1u);
  }
}

// Named values are computed on lookup, not during the build. `m` is N + 1 = 4, and `bad` is a
// range with step 0, which passes type inference but fails when evaluated.
TEST(ConstructionNamedValues, EvaluatedOnceOnFirstUse) {
  model::Namespace ns;
  mt::declare(ns, natural("N"));
  declare_named(ns, "m", plus(lt::var("N"), lt::lit(1)));
  declare_named(ns, "bad", lt::range_step(lt::lit(0), lt::lit(5), lt::lit(0)));
  InstanceData data;
  data.emplace(name("N"), entry(mt::num(3)));
  Built b = build(ns, std::move(data));
  ASSERT_TRUE(b.state.has_value()) << b.failure();
  // Holding a reference to the table entry lets the test watch the lookup through the resolver
  // change that same entry from unevaluated to evaluated.
  const LazyValue& m = *(*b.state)->named_values->at(name("m"));
  EXPECT_FALSE(m.is_evaluated());
  EXPECT_EQ(element_text(b.lookup("m")), "4");
  EXPECT_TRUE(m.is_evaluated());
  EXPECT_EQ(element_text(b.lookup("m")), "4");
  // A failing definition never fails construction; every use sees the same failure.
  for (int i = 0; i < 2; ++i) {
    auto bad = (*b.state)->resolver->lookup_compiled_value(name("bad"));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(testing::code_of(bad.error()), "E-CE0010");
  }
}

}  // namespace
}  // namespace bq::compiler

namespace bq::compiler {
namespace {

// Like shaped(), but the domain comes from a key expression instead of a list of lengths.
model::DecisionVarArguments keyed(const char* n, lt::LRef keys) {
  model::DecisionVarArguments a = mt::var_args(n, DecisionVarKind::CONTINUOUS);
  a.lower_bound = lt::lit(0);
  a.upper_bound = lt::lit(10);
  a.dict_keys = std::move(keys);
  return a;
}

// An unknown variable gives a text that matches no expected domain, so the comparison fails
// without dereferencing a missing entry.
std::string domain_of(const Built& b, const char* n) {
  auto entry = (*b.state)->decision_vars->entry_by_name(name(n));
  return entry ? domain_text((*entry)->domain) : "(unknown)";
}

// A tuple of numbers spans the product of its ranges, a single number n gives the keys 0 to n - 1,
// and a list gives its own keys with duplicates dropped. The key (1, "x") appears twice in `pairs`
// but counts once.
TEST(ConstructionKeys, DeclaredKeySets) {
  model::Namespace ns;
  mt::declare(ns, natural("N"));
  mt::declare(ns, keyed("sizes", lt::tuple({lt::lit(5), lt::lit(5), lt::lit(5)})));
  mt::declare(ns, keyed("by_n", lt::var("N")));
  mt::declare(ns, keyed("none", lt::lit(0)));
  mt::declare(ns, keyed("pairs", lt::list({lt::tuple({lt::lit(1), lt::str("x")}),
                                           lt::tuple({lt::lit(2), lt::str("y")}),
                                           lt::tuple({lt::lit(1), lt::str("x")})})));
  InstanceData data;
  data.emplace(name("N"), entry(mt::num(3)));
  FixedVariables fixed;
  fixed.emplace(name("by_n"), FixedValue{FixedValue::Entries{FixedValues{{sub({k(1)}), 2.5}}}});
  Built b = build(ns, std::move(data), std::move(fixed));
  ASSERT_TRUE(b.state.has_value()) << b.failure();
  EXPECT_EQ(domain_of(b, "sizes"), "(5, 5, 5)");
  EXPECT_EQ(domain_of(b, "by_n"), "(3)");
  EXPECT_EQ(domain_of(b, "none"), "(0)");
  EXPECT_EQ(domain_of(b, "pairs"), R"([(1,"x"), (2,"y")])");
  // One id per key: 5 * 5 * 5 for `sizes`, 3 for `by_n` including its fixed key, none for the
  // empty domain and 2 for `pairs`, 130 in total.
  EXPECT_EQ((*b.state)->decision_vars->next_id(), 125u + 3 + 0 + 2);

  // The value is kept in a local because `dict` is a reference into it.
  const Value by_n = b.lookup("by_n");
  const auto& dict = by_n.as<values::Dict>().dict;
  std::vector<std::string> elements;
  for (std::int64_t key = 0; key < 3; ++key)
    elements.push_back(element_text(dict.get(containers::Subscript{sub({k(key)})})));
  // The first id is looked up rather than written out, so the check depends only on the ids within
  // `by_n` being consecutive, with the fixed key 1 still occupying its place.
  const std::uint64_t first = id_of(b, "by_n", sub({k(0)}));
  EXPECT_EQ(elements, (std::vector<std::string>{"x" + std::to_string(first), "2.5",
                                                "x" + std::to_string(first + 2)}));

  auto pair =
      (*b.state)->decision_vars->decision_variable_by_name(name("pairs"), sub({k(2), k("y")}));
  ASSERT_TRUE(pair.has_value());
  // Numeric subscripts hold integers only: 2 stays as it is and the string "y" is represented by
  // 1. The readable key survives in the parameters.
  EXPECT_EQ(pair->subscripts, (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(pair->parameters.at("subscripts"), R"([2,"y"])");
}

}  // namespace
}  // namespace bq::compiler

namespace bq::compiler {
namespace {

// A lambda kept as a named value holds the evaluation context, and with it the resolver;
// dropping the compiler must still free the resolver and the named-value table.
TEST(ConstructionNamedValues, MemoisedLambdaDoesNotKeepTheCompilerAlive) {
  model::Namespace ns;
  mt::declare(ns, natural("N"));
  declare_named(ns, "shift",
                lt::lam(lt::pvar(0, "i"), plus(lt::bvar(0), lt::var("N")), lt::lt(lt::lnatural())));
  // Weak pointers observe the two objects without owning them. They are declared outside the inner
  // block so that they can be checked once the state and the looked-up lambda are gone.
  std::weak_ptr<const evaluation::NameResolver> resolver;
  std::weak_ptr<NamedValueTable> table;
  {
    InstanceData data;
    data.emplace(name("N"), entry(mt::num(3)));
    Built b = build(ns, std::move(data));
    ASSERT_TRUE(b.state.has_value()) << b.failure();
    resolver = (*b.state)->resolver;
    table = (*b.state)->named_values;
    // This lookup is essential: it evaluates the lambda and stores it in the table, which creates
    // the references that could form an ownership cycle. Calling it with 2 gives 2 + 3 = 5,
    // showing that it can still reach `N`.
    Value shift = b.lookup("shift");
    ASSERT_TRUE(shift.is<values::Lam>());
    EXPECT_EQ(element_text(shift.as<values::Lam>()(values::integer_value(2))), "5");
  }
  // Both pointers expire only if no owner is left. A cycle of strong references through the stored
  // lambda would keep the objects alive and fail here.
  EXPECT_TRUE(resolver.expired());
  EXPECT_TRUE(table.expired());
}

}  // namespace
}  // namespace bq::compiler

namespace bq::compiler {
namespace {

TEST(PlaceholderSchemas, LengthsAndLabelsAgainstABuiltCompiler) {
  model::Namespace ns;
  mt::declare(ns, natural("N"));
  ASSERT_FALSE(ns.add_category_label(model::CategoryLabel{name("K"), {}, {}}).has_value());
  InstanceData data;
  data.emplace(name("N"), entry(mt::num(4)));
  data.emplace(name("K"), entry(mt::list({mt::text("a")})));
  Built b = build(ns, std::move(data));
  ASSERT_TRUE(b.state.has_value()) << b.failure();

  // `c` is declared in a copy, after the build, so the compiled state knows `N` but has never seen
  // `c`. The schema step needs only that state and the placeholder's declaration, and no data for
  // `c`.
  model::Namespace scratch = ns;
  model::PlaceholderArguments c = mt::placeholder_args("c", ast::ScalarKind::Float);
  c.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var("N"), std::nullopt};
  mt::declare(scratch, c);
  auto schema = generation_compile_step(**b.state, scratch.placeholders().find(name("c"))->inner);
  ASSERT_TRUE(schema.has_value()) << message_of(schema);
  const auto* array = std::get_if<model::PlaceholderSchema::Array>(&schema->node);
  ASSERT_NE(array, nullptr);
  // The length `N` is evaluated to 4 from the data, while the length left open in the declaration
  // stays open in the schema.
  EXPECT_EQ(array->shape, (model::DeclaredShape{4, std::nullopt}));
}

}  // namespace
}  // namespace bq::compiler
