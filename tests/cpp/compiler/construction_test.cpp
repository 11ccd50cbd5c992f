// Construction steps that come before any model expression is evaluated: the category labels,
// the refusal of unknown instance data, the dependency order, and the final checks.
#include "compiler/construction/build_compiler.h"

#include <gtest/gtest.h>

#include "compiler/construction/category_labels.h"
#include "compiler_test_support.h"
#include "support/internal_error.h"
#include "model/model_builders.h"

namespace bq::compiler {
namespace {

using model::testing::Tree;
using testing::entry;
using testing::message_of;
namespace lt = typing::testing_latex;
namespace mt = model::testing;

using testing::name;

// An empty optional means the label was accepted; a value in it is the error. ASSERT leaves just
// this helper, so the calling test goes on with its failure recorded.
void declare_label(model::Namespace& ns, const char* label) {
  ASSERT_FALSE(ns.add_category_label(model::CategoryLabel{name(label), {}, {}}).has_value());
}

// A natural placeholder of one axis whose length is the placeholder `length_of`.
model::Placeholder sized_by(const char* placeholder, const char* length_of) {
  // The scratch namespace declares `length_of`, so its typing environment already knows the name
  // when the shape refers to it. Callers add the result to another namespace, which is how `a` can
  // be sized by `b` before `b` is declared there.
  model::Namespace scratch;
  mt::declare(scratch, mt::placeholder_args(length_of, ast::ScalarKind::Natural));
  model::PlaceholderArguments a = mt::placeholder_args(placeholder, ast::ScalarKind::Natural);
  a.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::var(length_of)};
  typing::TypingEnv env = scratch.typing_env();
  auto declared = model::new_placeholder(env, a);
  EXPECT_TRUE(declared.has_value());
  return std::move(*declared);
}

// Data and fixed variables are taken by value and moved into the build, while the namespace is
// only read and can serve several builds. An unexpected success comes back as text, so it shows up
// in the comparison like any wrong message.
std::string construction_failure(const model::Namespace& ns, InstanceData data,
                                 FixedVariables fixed = {}) {
  auto built = build_compiler(ns, std::move(data), std::move(fixed));
  if (built) return "(success)";
  return testing::code_of(built.error()) + ": " + message_of(built.error());
}

TEST(Construction, EmptyNamespaceGivesEmptyTables) {
  auto built = build_compiler(model::Namespace{}, {}, {});
  ASSERT_TRUE(built.has_value()) << message_of(built);
  const CompilerState& state = built->get();
  EXPECT_EQ(state.decision_vars->size(), 0u);
  // With no variable registered, the next id is the first one that would be handed out: ids start
  // at 0.
  EXPECT_EQ(state.decision_vars->next_id(), 0u);
  EXPECT_TRUE(state.placeholder_values->empty());
  EXPECT_TRUE(state.named_values->empty());
  EXPECT_TRUE(state.category_label_values->empty());
  // The resolver exists even for an empty model and answers an unknown name with an error, not
  // with an empty value.
  auto unknown = state.resolver->lookup_compiled_value(name("nowhere"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(testing::code_of(unknown.error()), "E-MD0100");
}

TEST(Construction, InstanceDataMustNameAPlaceholderOrLabel) {
  {
    InstanceData data;
    // With nothing declared there are no names to suggest, so the message takes a wording of its
    // own instead of an empty "expected one of" list.
    data.emplace(name("x"), entry(mt::num(1)));
    EXPECT_EQ(construction_failure(model::Namespace{}, std::move(data)),
              "E-CE0002: Unknown instance data entry `x`; the model declares no placeholders or "
              "category labels, so it accepts no instance data");
  }
  {
    model::Namespace ns;
    mt::declare(ns, mt::placeholder_args("x", ast::ScalarKind::Float));
    // The prefix pair `x` and `x_1` pins the order of the suggestions. Plain string order would
    // put `x` first; the expected list matches names compared with their backquotes, where `_`
    // sorts before the closing quote.
    mt::declare(ns, mt::placeholder_args("x_1", ast::ScalarKind::Float));
    declare_label(ns, "L");
    InstanceData data;
    data.emplace(name("L"), entry(mt::list({mt::text("a")})));
    data.emplace(name("y"), entry(mt::num(1)));
    // The unknown name is reported before the missing placeholder values.
    EXPECT_EQ(construction_failure(ns, std::move(data)),
              "E-CE0002: Unknown instance data entry `y`; expected one of: `L`, `x_1`, `x`");
  }
  {
    model::Namespace ns;
    // A decision variable is a known name of the wrong sort, so the entry gets its own code and
    // not the unknown-entry one.
    mt::declare(ns, mt::var_args("v", model::DecisionVarKind::BINARY));
    InstanceData data;
    data.emplace(name("v"), entry(mt::num(1)));
    EXPECT_EQ(construction_failure(ns, std::move(data)),
              "E-CE0004: Instance data entry `v` conflicts with an existing decision variable of "
              "the same name.\n\nOnly placeholders and category labels can receive instance "
              "data.");
  }
}

TEST(Construction, CategoryLabelsComeFirst) {
  model::Namespace ns;
  declare_label(ns, "L");
  {
    InstanceData data;
    // Two problems are present at once: `L` has no data and `zzz` is unknown. The code expected
    // below is not the unknown-entry one, so labels are settled before the other entry names are
    // checked.
    data.emplace(name("zzz"), entry(mt::num(1)));
    // Nine characters hold just the code and its colon, which leaves the wording free.
    EXPECT_EQ(construction_failure(ns, std::move(data)).substr(0, 9), "E-CE0003:");
  }
  {
    InstanceData data;
    // A bare string is refused as label data; it is not read as a list of its characters.
    data.emplace(name("L"), entry(mt::text("ab")));
    EXPECT_EQ(construction_failure(ns, std::move(data)).substr(0, 9), "E-TE0500:");
  }
  InstanceData data;
  // Strings and integers may be mixed, and the second "b" folds into the first, so three items
  // leave two labels.
  data.emplace(name("L"), entry(mt::list({mt::text("b"), mt::num(3), mt::text("b")})));
  auto built = build_compiler(ns, std::move(data), {});
  ASSERT_TRUE(built.has_value()) << message_of(built);
  auto labels = (*built)->resolver->lookup_category_label(name("L"));
  ASSERT_TRUE(labels.has_value());
  EXPECT_EQ((*labels)->size(), 2u);
  // An undeclared label has another code than an undeclared value, which is E-MD0100 in the
  // empty-namespace test.
  auto missing = (*built)->resolver->lookup_category_label(name("M"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(testing::code_of(missing.error()), "E-MD0102");
}

TEST(Construction, CyclicDeclarationsAreRefused) {
  model::Namespace ns;
  // Each placeholder is accepted on its own, including the one that closes the loop; the cycle is
  // found when the compiler is built.
  ASSERT_FALSE(ns.add_placeholder(sized_by("a", "b"), {}).has_value());
  ASSERT_FALSE(ns.add_placeholder(sized_by("b", "a"), {}).has_value());
  // No instance data is given either, so this also pins that the cycle is reported ahead of the
  // missing values.
  const std::string failure = construction_failure(ns, {});
  const std::string hint =
      "\n\nPossible fix: break the cycle by removing one of the references forming the cycle.";
  // Either placeholder may open the printed cycle, so both rotations pass. Each name appears once;
  // the return to the first is not printed.
  EXPECT_TRUE(failure ==
                  "E-CE0005: Cyclic dependency between model parameters: `a` -> `b`." + hint ||
              failure == "E-CE0005: Cyclic dependency between model parameters: `b` -> `a`." + hint)
      << failure;
}

TEST(Construction, SelfReferenceIsACycleOfOne) {
  model::Namespace ns;
  ASSERT_FALSE(ns.add_placeholder(sized_by("a", "a"), {}).has_value());
  // The first 72 characters end right after "Possible fix". A cycle of one prints a single name
  // and no arrow.
  EXPECT_EQ(construction_failure(ns, {}).substr(0, 72),
            "E-CE0005: Cyclic dependency between model parameters: `a`.\n\nPossible fix");
}

TEST(Construction, LeftoverFixedVariablesAreReportedLast) {
  model::Namespace ns;
  declare_label(ns, "L");
  InstanceData data;
  // Valid data for `L` lets the earlier checks pass, so the leftover fixed variables are what
  // remains to be reported.
  data.emplace(name("L"), entry(mt::list({mt::text("a")})));
  FixedVariables fixed;
  fixed.emplace(name("y"), FixedValue{FixedValue::Scalar{1.0}});
  // `L` exists in the model but is no decision variable, so it is as unknown here as `y`. The
  // message lists `L` first although `y` was inserted first.
  fixed.emplace(name("L"), FixedValue{FixedValue::Scalar{1.0}});
  EXPECT_EQ(construction_failure(ns, std::move(data), std::move(fixed)),
            "E-CE0017: Unknown decision variable(s) in `fixed_variables`: `L`, `y`.\n\nOnly "
            "variables defined in the problem can be fixed.");
}

}  // namespace
}  // namespace bq::compiler

namespace bq::compiler {
namespace {

TEST(KeyedValues, MembershipAndLookupOfEvaluatedValues) {
  // Three values go in, but 3 and 3.0 compare equal and share one entry.
  KeyedValues list = placeholder_value_list(
      {values::integer_value(3), values::string_value("a"), values::float_value(3.0)});
  EXPECT_TRUE(list.contains(values::float_value(3.0)));
  EXPECT_TRUE(list.contains(values::string_value("a")));
  EXPECT_FALSE(list.contains(values::string_value("b")));
  // 3.0 equals the stored 3, which keeps its first position and form.
  EXPECT_TRUE(list.lookup(values::float_value(3.0)).as<values::Constant>().number.is_integer());
  // Looking up an absent value throws instead of returning an error, so `contains` has to be asked
  // first when the value may be missing.
  EXPECT_THROW(list.lookup(values::integer_value(4)), support::InternalError);
}

}  // namespace
}  // namespace bq::compiler
