// Resolving declared element types against the instance (bounds evaluated, labels looked up)
// and the texts and emptiness of the result.
#include <gtest/gtest.h>

#include "diagnostics/records/compiler_error.h"
#include "model/instance_data/resolved_dtype.h"
#include "model/model_builders.h"

namespace bq::model {
namespace {

// Takes the list by value so that its elements can be moved into the set. The set is returned by
// shared pointer, which lets a test check later that it was shared and not copied.
SharedLabelValues values_of(std::vector<DictKeyElement> values) {
  auto set = std::make_shared<CategoryLabelValues>();
  for (auto& v : values) set->insert(std::move(v));
  return set;
}

// Leaves the source of the bound empty, as the bound is given here as a plain number and not
// evaluated from an expression.
ResolvedDtype range_dtype(std::uint64_t bound) {
  return ResolvedDtype{ResolvedDtype::RangeNat{bound, std::nullopt}};
}
ResolvedDtype label_dtype(const char* name, SharedLabelValues values) {
  return ResolvedDtype{ResolvedDtype::CategoryLabel{{support::Symbol::intern(name), values}}};
}
ResolvedDtype tuple_dtype(std::vector<ResolvedDtype> components) {
  return ResolvedDtype{ResolvedDtype::Tuple{std::move(components)}};
}
const ResolvedDtype kFloat{ResolvedDtype::Scalar{ast::ScalarKind::Float}};

// A range is empty only with bound 0, and a label only without values. One empty component empties
// a tuple at any depth, so "((K))" is empty when K has no values, while the tuple without
// components is not.
TEST(ResolvedDtypeTest, TextsAndEmptiness) {
  const SharedLabelValues none = values_of({});
  const SharedLabelValues some =
      values_of({DictKeyElement::integer(1), DictKeyElement::string("a")});
  const struct {
    ResolvedDtype dtype;
    std::string text;
    bool empty;
  } cases[] = {
      {kFloat, "float", false},
      {ResolvedDtype{ResolvedDtype::Scalar{ast::ScalarKind::Binary}}, "binary", false},
      {range_dtype(0), "RangeNat<0>", true},
      {range_dtype(1), "RangeNat<1>", false},
      {label_dtype("K", none), "K", true},
      {tuple_dtype({label_dtype("K", some), range_dtype(3)}), "(K, RangeNat<3>)", false},
      {tuple_dtype({kFloat, range_dtype(0)}), "(float, RangeNat<0>)", true},
      {tuple_dtype({tuple_dtype({label_dtype("K", none)})}), "((K))", true},
      {tuple_dtype({}), "()", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolved_dtype_text(c.dtype), c.text);
    EXPECT_EQ(dtype_is_empty(c.dtype), c.empty) << c.text;
  }
  // Unlike the plain text, which is just the name, the debug form also lists the values of the
  // label.
  EXPECT_EQ(support::debug_string(label_dtype("K", some)),
            "CategoryLabel(CategoryLabelDef { name: \"K\", labels: {Integer(1), String(\"a\")} })");
  EXPECT_EQ(support::debug_string(range_dtype(3)),
            "RangeNat { upper_bound: 3, upper_bound_source: None }");
}

TEST(ResolvedDtypeTest, ResolvingEvaluatesBoundsAndSharesLabelValues) {
  Namespace ns;
  testing::declare(ns, testing::placeholder_args("N", ast::ScalarKind::Natural));
  typing::TypingEnv env = ns.typing_env();
  // The bound is the expression N, not a number. std::get throws if the expression was not
  // accepted as a static natural, so N has to be declared first.
  const auto bound = std::get<typing::StaticNaturalExpression>(
      typing::new_static_natural_expression(env, typing::testing_latex::var("N")));

  CategoryLabelTable labels;
  // Kept in a variable because the resolved type is compared with this very pointer below.
  const SharedLabelValues k_values = values_of({DictKeyElement::string("a")});
  labels.insert(support::Symbol::intern("K"), k_values);
  // Added after K, yet the error message at the end lists A first, so the labels are not named in
  // order of insertion.
  labels.insert(support::Symbol::intern("A"), values_of({}));
  int evaluations = 0;
  // Stands in for the instance: it checks that it receives the declared expression, counts the
  // call and gives N the value 4, hence RangeNat<4>.
  const BoundEvaluator evaluate = [&](const typing::StaticNaturalExpression& e)
      -> std::expected<std::uint64_t, diagnostics::CompilerError> {
    ++evaluations;
    EXPECT_EQ(e, bound);
    return 4;
  };
  const PlaceholderDtype declared{PlaceholderDtype::Tuple{
      {PlaceholderDtype{PlaceholderDtype::RangeNat{bound}},
       PlaceholderDtype{PlaceholderDtype::CategoryLabel{support::Symbol::intern("K")}}}}};
  auto resolved = resolve_element_type(declared, evaluate, labels);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved_dtype_text(*resolved), "(RangeNat<4>, K)");
  const auto& parts = std::get<ResolvedDtype::Tuple>(resolved->node).components;
  // The expression is kept beside its value 4.
  EXPECT_EQ(std::get<ResolvedDtype::RangeNat>(parts[0].node).upper_bound_source, bound);
  // Resolving hands on the set from the table; an equal copy would fail this comparison.
  EXPECT_EQ(std::get<ResolvedDtype::CategoryLabel>(parts[1].node).label.labels, k_values);

  // The first failing component is the result; later ones are not resolved.
  const PlaceholderDtype undefined{PlaceholderDtype::Tuple{
      {PlaceholderDtype{PlaceholderDtype::CategoryLabel{support::Symbol::intern("Z")}},
       PlaceholderDtype{PlaceholderDtype::RangeNat{bound}}}}};
  // Cleared because the first resolution already called the evaluator. The unknown label Z stands
  // before the range, so a count of 0 shows that the bound was not evaluated.
  evaluations = 0;
  auto failed = resolve_element_type(undefined, evaluate, labels);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(evaluations, 0);
  // The error arrives without call stack entries.
  EXPECT_TRUE(failed.error().call_stack.items.empty());
  EXPECT_EQ(diagnostics::compiler_error_message(*failed.error().error),
            "Undefined category label `Z`; available category labels: [`A`, `K`]");
}

}  // namespace
}  // namespace bq::model
