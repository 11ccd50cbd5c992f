// Operator enumerations and notations, operation names and the leaf declaration records.
#include <gtest/gtest.h>

#include "ast/operators.h"
#include "ast/reflect.h"

namespace bq::ast {
namespace {

// Each row goes through two routes, the notation record and the text writer, which must agree on
// the operator's spelling, so a new spelling has to be changed in both.
TEST(UnaryNotation, FormsAndTexts) {
  struct Case {
    UnaryNumericOp op;
    OpNotation::Form form;
    const char* text;
  };
  const Case cases[] = {
      {UnaryNumericOp::Neg, OpNotation::Form::Prefix, "-"},
      {UnaryNumericOp::Abs, OpNotation::Form::Method, "abs"},
      {UnaryNumericOp::Sqrt, OpNotation::Form::Method, "sqrt"},
      {UnaryNumericOp::Sin, OpNotation::Form::Call, "sin"},
      {UnaryNumericOp::Asinh, OpNotation::Form::Call, "asinh"},
      {UnaryNumericOp::Ln, OpNotation::Form::Call, "ln"},
      {UnaryNumericOp::Log10, OpNotation::Form::Call, "log10"},
      {UnaryNumericOp::Floor, OpNotation::Form::Call, "floor"},
  };
  for (const Case& c : cases) {
    const OpNotation n = unary_op_notation(c.op);
    EXPECT_EQ(n.form, c.form) << c.text;
    EXPECT_EQ(n.text, c.text);
    // The two extra argument lists are checked together, so a failure here doesn't tell which of
    // them was filled.
    EXPECT_TRUE(n.extra_args_before.empty() && n.extra_args_after.empty());
    // A fresh string for each row keeps the comparison below to what this one call wrote.
    std::string shown;
    write_unary_op(shown, c.op);
    EXPECT_EQ(shown, c.text);
  }
  EXPECT_EQ(unary_op_notation(UnaryNumericOp::Neg).precedence, 6u);
  // Every code from 3 on takes the call form.
  for (int code = 3; code < kUnaryNumericOpCount; ++code) {
    // Neg, Abs and Sqrt are asserted above to have other forms, so both checks pass only while
    // those three hold codes 0 to 2. Moving another operator in front of them breaks this loop.
    EXPECT_EQ(unary_op_notation(static_cast<UnaryNumericOp>(code)).form, OpNotation::Form::Call);
  }
}

TEST(OtherNotations, NotAndFolds) {
  const OpNotation n = not_op_notation();
  EXPECT_EQ(n.text, "!");
  EXPECT_EQ(n.form, OpNotation::Form::Prefix);
  EXPECT_EQ(n.precedence, 6u);
  // The array's order is the enumeration's: index i is cast straight to the fold operator, so 1
  // must be the product and 3 the maximum.
  const char* folds[] = {"sum", "prod", "min", "max"};
  for (int i = 0; i < 4; ++i) {
    const OpNotation f = fold_op_notation(static_cast<OverloadedFoldOp>(i));
    EXPECT_EQ(f.text, folds[i]);
    EXPECT_EQ(f.form, OpNotation::Form::Call);
  }
}

TEST(OperatorCodes, PositionsAndNames) {
  // The numeric values are pinned as well as the names, so an enumerator inserted ahead of these
  // fails here even if every name stays right.
  EXPECT_EQ(static_cast<int>(BinaryNumericOp::Min), 6);
  EXPECT_EQ(static_cast<int>(BinaryNumericOp::Max), 7);
  EXPECT_EQ(binary_numeric_op_name(BinaryNumericOp::Min), "Min");
  EXPECT_EQ(static_cast<int>(ComparisonOp::Lt), 4);
  EXPECT_EQ(comparison_op_symbol(ComparisonOp::Geq), ">=");
  EXPECT_EQ(comparison_op_symbol(ComparisonOp::Neq), "!=");
  EXPECT_EQ(binary_logical_op_name(BinaryLogicalOp::Diff), "Diff");
  EXPECT_EQ(dict_op_kind_name(DictOpKind::Values), "Values");
  EXPECT_EQ(unary_numeric_op_name(UnaryNumericOp::Log2), "Log2");
  // Equality takes the axis into account, and a length at axis 0 still differs from the whole
  // shape.
  EXPECT_TRUE(ShapeOp::len_at(located<std::uint64_t>(1)) ==
              ShapeOp::len_at(located<std::uint64_t>(1)));
  EXPECT_FALSE(ShapeOp::len_at(located<std::uint64_t>(1)) ==
               ShapeOp::len_at(located<std::uint64_t>(2)));
  EXPECT_FALSE(ShapeOp::shape() == ShapeOp::len_at(located<std::uint64_t>(0)));
}

// Names aren't unique to a position: 12 and 18 are both tensors, 13 and 21 both streams, so a name
// can't be turned back into its position. The second argument shows up in the text for position 0.
TEST(OperationKindName, ByPosition) {
  EXPECT_EQ(operation_kind_name(0, 7), "quoted var(7)");
  EXPECT_EQ(operation_kind_name(2), "<neutral shape op>");
  EXPECT_EQ(operation_kind_name(12), "tensor");
  EXPECT_EQ(operation_kind_name(18), "tensor");
  EXPECT_EQ(operation_kind_name(13), "stream");
  EXPECT_EQ(operation_kind_name(21), "stream");
  EXPECT_EQ(operation_kind_name(19), "subscript");
  EXPECT_EQ(operation_kind_name(22), "dict operation");
}

TEST(DeclarationRecords, LeafTypes) {
  const DeclarationRecord stage = reify_stage();
  EXPECT_EQ(stage.kind, DeclarationRecord::ItemKind::Enumeration);
  EXPECT_EQ(stage.name, "Stage");
  // The sizes are asserted fatally because the lines after them index into the vectors.
  ASSERT_EQ(stage.attributes.size(), 1u);
  EXPECT_EQ(stage.attributes[0].value, " Expression mode");  // leading blank kept
  ASSERT_EQ(stage.variants.size(), 2u);
  EXPECT_EQ(stage.variants[0].name, "Static");
  EXPECT_EQ(stage.variants[1].attributes[0].value,
            " The expression may include decision variable(s)");

  const DeclarationRecord kind = reify_scalar_kind();
  ASSERT_EQ(kind.variants.size(), 4u);
  // Just the last variant, Float, carries an attribute, the default marker; the three before it
  // must have none.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(kind.variants[i].attributes.empty());
  ASSERT_EQ(kind.variants[3].attributes.size(), 1u);
  EXPECT_EQ(kind.variants[3].name, "Float");
  EXPECT_EQ(kind.variants[3].attributes[0].name, "default");

  const DeclarationRecord no_ext = reify_no_ext();
  EXPECT_EQ(no_ext.kind, DeclarationRecord::ItemKind::UnitStructure);
  EXPECT_TRUE(no_ext.variants.empty());

  const DeclarationRecord fold = reify_overloaded_fold_op();
  ASSERT_EQ(fold.variants.size(), 4u);
  EXPECT_EQ(fold.variants[1].name, "Prod");
  EXPECT_TRUE(fold.attributes.empty());
}

}  // namespace
}  // namespace bq::ast
