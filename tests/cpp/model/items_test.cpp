// Category labels, item references, constraint senses and the element types that may index a
// constraint family.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/records/model_error.h"
#include "model/constraint_sense.h"
#include "model/simple_items.h"
#include "model/subscript_element.h"
#include "support/debug_writer.h"
#include "typing/typed_trees.h"

namespace bq::model {
namespace {

using typing::Type;
using typing::testing::any_dim;
using typing::testing::arrow;
using typing::testing::boolean;
using typing::testing::cmp;
using typing::testing::dyn;
using typing::testing::jagged;
using typing::testing::label;
using typing::testing::literal;
using typing::testing::natural;
using typing::testing::range_of;
using typing::testing::real;
using typing::testing::ScalarKind;
using typing::testing::slice;
using typing::testing::stream;
using typing::testing::sym;
using typing::testing::tensor;
using typing::testing::total_dict;
using typing::testing::tuple_type;

// Only the name is shown; the text "labels" in the first case leaves no trace in the output.
TEST(Items, CategoryLabelText) {
  EXPECT_EQ(category_label_repr({sym("L"), "labels", std::nullopt}), "CategoryLabel(name=\"L\")");
  EXPECT_EQ(category_label_repr({sym("say \"hi\"\\"), std::nullopt, std::nullopt}),
            "CategoryLabel(name=\"say \\\"hi\\\"\\\\\")");
}

TEST(Items, ItemReferenceDebugForm) {
  EXPECT_EQ(support::debug_string(ItemRef{ItemRef::Kind::NamedExpr, sym("e")}), "NamedExpr(\"e\")");
  EXPECT_EQ(support::debug_string(ItemRef{ItemRef::Kind::DecisionVar, sym("x")}),
            "DecisionVar(\"x\")");
}

// Walks the comparison operators through constraint_sense_of. Accepted ones must also map back to
// the same operator, so the two functions are checked as inverses.
TEST(ConstraintSenses, OnlyEqualityAndNonStrictOrdersHaveASense) {
  using ast::ComparisonOp;
  struct Case {
    ComparisonOp op;
    // Doubles as the expected refusal text, so that one table covers both outcomes.
    std::string sense;  // or the message of the refusal
  };
  const Case cases[] = {
      {ComparisonOp::Eql, "EQUAL"},
      {ComparisonOp::Leq, "LESS_THAN_EQUAL"},
      {ComparisonOp::Geq, "GREATER_THAN_EQUAL"},
      {ComparisonOp::Neq,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or "
       "`==`, but got `!=`"},
      {ComparisonOp::Lt,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or "
       "`==`, but got `<`"},
  };
  for (const Case& c : cases) {
    auto sense = constraint_sense_of(c.op);
    if (sense) {
      EXPECT_EQ(constraint_sense_text(*sense), c.sense);
      EXPECT_EQ(comparison_operator_of(*sense), c.op);
    } else {
      // The refusal is a conversion error and is wrapped in a model error message to obtain the
      // text a user would read.
      EXPECT_EQ(diagnostics::model_error_message(diagnostics::ModelErrorMessage{
                    diagnostics::ModelErrorMessage::ConversionError{sense.error()}}),
                c.sense);
    }
  }
  // The debug form differs from the text used above: "LessThanEq" instead of "LESS_THAN_EQUAL".
  EXPECT_EQ(support::debug_string(ConstraintSense::LESS_THAN_EQUAL), "LessThanEq");
}

// An index must be known before solving, so static scalars, labels and tuples of them pass, while
// anything that holds a decision-dependent value is refused.
TEST(SubscriptElementTypes, WhatMayIndexAFamily) {
  struct Case {
    std::string what;
    Type type;
    bool accepted;
  };
  // Tuples are judged by their members: one dynamic scalar spoils a tuple whose other member is
  // fine, and the empty tuple has nothing to object to. Arrays follow their elements too: naturals
  // pass, streams do not.
  const Case cases[] = {
      {"static natural", natural(), true},
      {"range", range_of("N"), true},
      {"category label", label("L"), true},
      {"tuple of naturals and labels", tuple_type({natural(), label("L")}), true},
      {"empty tuple", tuple_type({}), true},
      {"tensor of naturals", tensor({any_dim()}, natural()), true},
      {"static float", real(), true},
      {"literal strings", literal({"a", "b"}), true},
      {"truth value", boolean(), true},
      {"dynamic scalar", dyn(ScalarKind::Integer), false},
      {"tuple with a dynamic scalar", tuple_type({natural(), dyn(ScalarKind::Float)}), false},
      {"stream", stream(natural()), false},
      {"function", arrow(natural(), natural()), false},
      {"comparison", cmp(real(), real()), false},
      {"slice", slice(), false},
      {"dictionary", total_dict(range_of("N"), real()), false},
      {"array of streams", jagged({any_dim()}, stream(natural())), false},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the check itself would only report two truth values.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_subscript_element_type(c.type), c.accepted);
  }
}

}  // namespace
}  // namespace bq::model
