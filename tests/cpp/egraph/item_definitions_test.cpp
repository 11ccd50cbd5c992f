/*
 * Pins the item tables of the e-graph vocabulary: constructor names and their order, costs,
 * fields, attributes, and the sort and type names derived from them. Expectations are literal text
 * and fixed positions, so adding, renaming or reordering a variant means updating them here. The
 * checks only read the definitions, and most of them go through item_definition, which looks an
 * item up by its type.
 */
#include <gtest/gtest.h>

#include "egraph/item_definition.h"

namespace {

using namespace bq::egraph;
using VT = VocabularyType;

// Joins the constructor names with single spaces in declaration order, so one comparison covers
// names, count and order.
std::string variant_names(VT type) {
  const ItemDefinition& item = item_definition(type);
  std::string out;
  for (const ItemVariant& v : item.variants)
    out += (out.empty() ? "" : " ") + variant_constructor_name(item, v);
  return out;
}

TEST(ItemDefinitions, VariantsFieldsAndAttributes) {
  EXPECT_EQ(variant_names(VT::BQExpr),
            "Var FVar Scalar Str Bool Nothing Tuple List Dict SetComprehension Slice Call Fold "
            "TensorFold Bin Lam App Subscript Sig Ext");
  EXPECT_EQ(variant_names(VT::BQType),
            "BoolTy StringTy LiteralStringTy CategoryLabelTy ScalarTy RangeNatTy ElementOfTy "
            "ArrayLikeTy TotalDictTy PartialDictTy TupleTy StreamTy ArrowTy ComparisonTy BottomTy "
            "SliceTy OtherTy");
  EXPECT_EQ(variant_names(VT::ConstraintInstances),
            "ConstrsInstance ConstrsUnion ConstrsFamily ConstrsEmpty");
  EXPECT_EQ(variant_names(VT::SetKind), "SGeneral SNatural");
  EXPECT_EQ(reify_expr_enum_item().size(), 20u);
  // Index 5 follows the order listed above: Var, FVar, Scalar, Str, Bool, Nothing.
  EXPECT_TRUE(reify_expr_enum_item()[5].fields.empty());  // Nothing
  const auto& conditions = reify_condition_enum_item();
  ASSERT_EQ(conditions.size(), 3u);
  // Only the first condition has an explicit cost. The others have none at all, which differs from
  // a cost of 0.
  EXPECT_EQ(conditions[0].cost, 100);
  EXPECT_EQ(conditions[1].cost, std::nullopt);
  EXPECT_EQ(conditions[2].cost, std::nullopt);
  const ItemDefinition& pair = item_definition(VT::BQExprPair);
  EXPECT_FALSE(pair.attributes.custom_cost);
  EXPECT_FALSE(pair.attributes.universe);
  // Sort names cannot be worked out from the type names: BQExprPair drops its prefix, while Var is
  // spelled out as Variable.
  EXPECT_EQ(item_sort_name(pair), "ExprPair");
  EXPECT_EQ(item_sort_name(item_definition(VT::Var)), "Variable");
  EXPECT_EQ(item_sort_name(item_definition(VT::OverloadedFoldOp)), "FoldOp");
  const ItemDefinition& comprehension = item_definition(VT::Comprehension);
  ASSERT_EQ(comprehension.fields.size(), 2u);
  EXPECT_EQ(comprehension.fields[0].name, "term");
  EXPECT_EQ(comprehension.fields[1].name, "conditions");
  EXPECT_EQ(type_source(concrete_self_type(pair)), "BQExprPair<X>");
  EXPECT_EQ(type_source(concrete_self_type(item_definition(VT::ConstraintInstances))),
            "ConstraintInstances");
  // The ones kept for each type are those types', first and last included.
  EXPECT_EQ(type_source(concrete_self_type(VT::BQExpr)), "BQExpr<X>");
  EXPECT_EQ(type_source(concrete_self_type(VT::BQExprPair)), "BQExprPair<X>");
  EXPECT_EQ(type_source(concrete_self_type(VT::Variables)), "Variables");
  EXPECT_EQ(prim_op_sort_name(), "PrimOp");
  EXPECT_EQ(bin_op_sort_name(), "BinOp");
  EXPECT_EQ(optional_type_sort_name(), "OptionalType");
}

}  // namespace
